// Feeds arbitrary X properties of other programs' windows (types, states,
// frame extents, desktops, the claimed pid, WM_CLASS, the title, the
// opacity: any client may set any of them to any bytes) through the window
// list's reading of one window. The window's layer is one the list knows,
// its opacity between 0 and 1, its extents small and never negative, its
// pid never negative, and it is on screen only when viewable. Crashes,
// sanitizer reports and broken invariants abort.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/Linux/X11Desktop.h"

using Platform::Linux::X11Desktop;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The atoms are small numbers here, so the input names them often.
X11Desktop::Atoms atoms() {
    using T = X11Desktop::TypeName;
    X11Desktop::Atoms a;
    a.above = 1;
    a.hidden = 2;
    const T names[] = {T::normal, T::dialog, T::utility, T::toolbar, T::splash, T::dock,
                       T::desktop, T::menu, T::tooltip, T::notification};
    quint32 atom = 3;
    for (T name : names) a.types.emplace_back(atom++, name);
    return a;
}

QByteArray property(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        // Whole 32-bit items, mostly small.
        QByteArray out;
        for (int i = in.ConsumeIntegralInRange<int>(0, 6); i > 0; --i) {
            const quint32 v = in.ConsumeBool() ? in.ConsumeIntegralInRange<quint32>(0, 16) : in.ConsumeIntegral<quint32>();
            out.append(reinterpret_cast<const char*>(&v), 4);
        }
        return out;
    }
    const std::string raw = in.ConsumeRandomLengthString(64);
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const X11Desktop::Atoms known = atoms();
    FuzzedDataProvider in(data, size);
    X11Desktop::WindowAnswers w;
    w.window = in.ConsumeIntegral<quint32>() | 1;
    w.viewable = in.ConsumeBool();
    w.overrideRedirect = in.ConsumeBool();
    w.serverPid = in.ConsumeBool() ? 0 : in.ConsumeIntegral<qint32>();
    if (in.ConsumeBool())
        w.frame = QRectF(in.ConsumeIntegral<qint16>(), in.ConsumeIntegral<qint16>(), in.ConsumeIntegral<quint16>(),
                         in.ConsumeIntegral<quint16>());
    const bool anyState = in.ConsumeBool();
    w.types = property(in);
    w.states = property(in);
    w.extents = property(in);
    w.desktop = property(in);
    w.currentDesktop = property(in);
    w.claimedPid = property(in);
    w.opacity = property(in);
    w.windowClass = property(in);
    const std::string title = in.ConsumeRemainingBytesAsString();
    w.title = QByteArray(title.data(), qsizetype(title.size()));

    const std::optional<X11Desktop::Client> client = X11Desktop::clientFrom(w, known, anyState);
    if (!client) {
        if (w.viewable || anyState) fail("an existing window was dropped");
        return 0;
    }
    if (!w.viewable && !anyState) fail("a window that is not viewable was kept");
    static const int layers[] = {-1, 0, 3, 20, 25};
    if (std::find(std::begin(layers), std::end(layers), client->layer) == std::end(layers)) fail("an unknown layer");
    if (!(client->alpha >= 0 && client->alpha <= 1)) fail("an opacity out of range");
    const QMarginsF e = client->extents;
    for (double side : {e.left(), e.right(), e.top(), e.bottom()})
        if (!(side >= 0 && side < 1000)) fail("frame extents out of range");
    if (client->pid < 0) fail("a negative pid");
    if (w.serverPid > 0 && client->pid != w.serverPid) fail("the window's claim beat the server's word");
    if (client->onScreen && !w.viewable) fail("a window not viewable is on screen");
    if (client->window != w.window) fail("another window");
    (void)X11Desktop::bundleIDForClass(client->windowClass);
    return 0;
}
