#include <QByteArray>
#include <QtGlobal>

// Every test program, started by CTest or by hand to run one case, runs on the test platform
// (no real windows) and SDL's silent audio driver unless the environment names others.
static void useTestDefaults()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral(POMU_TEST_PLATFORM));
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", QByteArrayLiteral("dummy"));
}
Q_CONSTRUCTOR_FUNCTION(useTestDefaults)
