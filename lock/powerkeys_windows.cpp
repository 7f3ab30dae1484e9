#include "lock/powerkeys.h"

namespace {

// The low-level keyboard hook, which every key goes through while locked, keeps these keys
// too: nothing more to take.
class HookedPowerKeys final : public PowerKeys
{
public:
    using PowerKeys::PowerKeys;
    void keep() override {}
    void release() override {}
};

} // namespace

PowerKeys *PowerKeys::create(QObject *parent)
{
    return new HookedPowerKeys(parent);
}
