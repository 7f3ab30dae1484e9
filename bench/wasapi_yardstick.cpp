// The floor of a key's sound on Windows: a window whose every key-down writes a click into a
// shared-mode, event-driven WASAPI stream in the device's own format. The stream keeps 15 ms
// queued while it runs, stops once the click has played out, and is started afresh at each key
// (Stop, Reset, the click written, Start), so a click never waits behind anything queued.
//
//   wasapi_yardstick.exe
//
// Prints its stream on one line, then, when its window is closed, "underflows N": how often the
// queue ran dry inside a click. The click: 20 ms of a 1 kHz cosine at 12000 of 32767.
#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Shorter than the click, so a click needs at least one refill: at 48000 Hz, 720 frames are queued
// at the key and the click has 960.
constexpr double QueuedSeconds = 0.015;
constexpr double ClickSeconds = 0.020;
constexpr double Pi = 3.14159265358979323846;

HANDLE keyEvent;
HANDLE quitEvent;
volatile LONG underflows = 0;

// True on failure, so that set-up calls can be chained with || and the first that fails skips the
// rest.
bool failed(HRESULT result, const char *what)
{
    if (SUCCEEDED(result))
        return false;
    std::printf("%s failed: 0x%08lx\n", what, static_cast<unsigned long>(result));
    std::fflush(stdout);
    return true;
}

// Lives on the playing thread, which alone calls its methods, so its fields need no lock.
struct Stream
{
    IAudioClient *client = nullptr;
    IAudioRenderClient *render = nullptr;
    WAVEFORMATEX *format = nullptr;
    bool isFloat = false;
    UINT32 queued = 0;
    UINT32 period = 0;
    UINT32 clickFrames = 0;
    UINT32 written = 0; // frames of the click and the silence after it since the last start
    bool running = false;

    // Frames from the click's `written` on, silence after it.
    void fill(BYTE *data, UINT32 frames)
    {
        // `written` advances with each frame and carries over between calls, so the wave continues
        // without a jump where one write ends and the next begins. The cosine starts at its peak,
        // so the very first frame already sounds. A 16-bit peak is 12000 / 32768 * 32767, rounded
        // to 12000.
        const int channels = format->nChannels;
        const double rate = format->nSamplesPerSec;
        for (UINT32 i = 0; i < frames; ++i, ++written) {
            const double value = written < clickFrames
                                     ? 12000.0 / 32768.0 * std::cos(2 * Pi * 1000 * written / rate)
                                     : 0.0;
            for (int c = 0; c < channels; ++c) {
                if (isFloat) {
                    const float sample = float(value);
                    std::memcpy(data, &sample, 4);
                    data += 4;
                } else {
                    const short sample = short(std::lround(value * 32767));
                    std::memcpy(data, &sample, 2);
                    data += 2;
                }
            }
        }
    }

    // `frames` must fit in the free part of the buffer. Both callers keep to that: key() writes
    // `queued` into an emptied buffer, refill() only what is lacking up to `queued`, which is
    // never more than the buffer holds.
    bool write(UINT32 frames)
    {
        BYTE *data = nullptr;
        if (failed(render->GetBuffer(frames, &data), "GetBuffer"))
            return false;
        fill(data, frames);
        return !failed(render->ReleaseBuffer(frames, 0), "ReleaseBuffer");
    }

    void key()
    {
        // The order matters: Reset works only on a stopped stream and drops what was still queued,
        // and the click is written before Start so that the stream has frames from its first
        // moment.
        client->Stop();
        client->Reset();
        written = 0;
        if (write(queued) && !failed(client->Start(), "Start"))
            running = true;
    }

    void refill()
    {
        if (!running)
            return;
        UINT32 padding = 0;
        if (failed(client->GetCurrentPadding(&padding), "GetCurrentPadding"))
            return;
        // An empty queue counts only while part of the click is still unwritten; running dry in
        // the silence after it is not heard.
        if (padding == 0 && written < clickFrames)
            InterlockedIncrement(&underflows);
        // At most `queued` frames are still waiting, so by now the whole click and a period of
        // silence have left the queue. At 48000 Hz with a 10 ms period, that is 960 + 720 + 480 =
        // 2160 frames written.
        if (written >= clickFrames + queued + period) {
            client->Stop();
            running = false;
            return;
        }
        // The test also keeps the unsigned subtraction from wrapping round.
        if (padding < queued)
            write(queued - padding);
    }
};

DWORD WINAPI playing(void *)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DWORD task = 0;
    AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
    IMMDeviceEnumerator *devices = nullptr;
    IMMDevice *device = nullptr;
    Stream stream;
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (failed(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator), reinterpret_cast<void **>(&devices)),
               "MMDeviceEnumerator") ||
        failed(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device), "default device") ||
        failed(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void **>(&stream.client)),
               "IAudioClient") ||
        failed(stream.client->GetMixFormat(&stream.format), "GetMixFormat"))
        return 1;
    const WAVEFORMATEX &format = *stream.format;
    // The cast to the extensible format is reached only once the tag says that the longer
    // structure is there.
    stream.isFloat = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
                     (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                      IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE &>(format).SubFormat,
                                  KSDATAFORMAT_SUBTYPE_IEEE_FLOAT));
    if (!stream.isFloat && format.wBitsPerSample != 16) {
        std::printf("mix format of %d bits is not played here\n", format.wBitsPerSample);
        return 1;
    }
    // Shared mode with event callbacks takes a period of 0, and a buffer duration of 0 leaves the
    // size to the system, which is why it is asked for afterwards.
    if (failed(stream.client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                         AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, &format, nullptr),
               "Initialize"))
        return 1;
    REFERENCE_TIME period = 0;
    UINT32 buffer = 0;
    stream.client->GetDevicePeriod(&period, nullptr);
    stream.client->GetBufferSize(&buffer);
    // An event-driven stream does not start until it has its event handle.
    if (failed(stream.client->SetEventHandle(ready), "SetEventHandle") ||
        failed(stream.client->GetService(__uuidof(IAudioRenderClient),
                                         reinterpret_cast<void **>(&stream.render)),
               "IAudioRenderClient"))
        return 1;
    const double rate = format.nSamplesPerSec;
    // The period comes in units of 100 ns: 100000 * 48000 / 10000000 = 480 frames.
    stream.period = UINT32(period * rate / 10000000);
    stream.queued = UINT32(QueuedSeconds * rate);
    if (stream.queued > buffer)
        stream.queued = buffer;
    stream.clickFrames = UINT32(ClickSeconds * rate);
    std::printf("stream: %lu Hz, %d channels, %s, period %.1f ms, buffer %.1f ms, %.1f ms queued\n",
                static_cast<unsigned long>(format.nSamplesPerSec), format.nChannels,
                stream.isFloat ? "float" : "16-bit", period / 10000.0, 1000.0 * buffer / rate,
                1000.0 * stream.queued / rate);
    std::fflush(stdout);
    // When several events are set, the lowest index wins: quitting goes before a key, and a key
    // before a refill.
    const HANDLE events[] = {quitEvent, keyEvent, ready};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(3, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 1)
            stream.key();
        else if (woken == WAIT_OBJECT_0 + 2)
            stream.refill();
        else
            break;
    }
    stream.client->Stop();
    return 0;
}

LRESULT CALLBACK windowEvents(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Bit 30 is set when the key was already down, so a held key clicks once.
        if ((lParam & (1L << 30)) == 0) // not a repeat
            SetEvent(keyEvent);
        // Other system keys, such as F10, are swallowed so that they don't open the window's menu;
        // Alt+F4 passes through and closes the window.
        return message == WM_SYSKEYDOWN && wParam != VK_F4
                   ? 0
                   : DefWindowProcW(window, message, wParam, lParam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main()
{
    // The key event resets itself when the player wakes, so presses made before that merge into
    // one click. The quit event stays set once signalled. Both must exist before the window and
    // the thread that use them.
    keyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    quitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowEvents;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"wasapi_yardstick";
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"wasapi_yardstick", L"wasapi_yardstick", WS_OVERLAPPEDWINDOW, 100,
                                100, 400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    HANDLE player = CreateThread(nullptr, 0, playing, nullptr, 0, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The player is told to quit and given up to 5 seconds to end before the count is read, so
    // that it no longer changes.
    SetEvent(quitEvent);
    WaitForSingleObject(player, 5000);
    std::printf("underflows %ld\n", static_cast<long>(underflows));
    std::fflush(stdout);
    return 0;
}
