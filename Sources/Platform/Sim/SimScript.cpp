/*
 * Turns a JSON script into a flat list of steps and plays them against the simulated services, one
 * step per scheduler callback. Parsing checks the script before anything is built, so a bad one
 * changes nothing on the desktop. Starting launches the chat applications, installs the
 * translation and language answers and posts the first run; each run then performs one step and
 * schedules the next after that step's delay. The callbacks share ownership of the state, so
 * playback outlives the script object that began it. Keys and clicks go either to this program's
 * own Qt windows or to the simulated applications.
 */
#include "Platform/Sim/SimScript.h"

#include <QColor>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "Platform/Sim/SimChatWindow.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimServices.h"

// Qt's own entry for typing into a window (what its test library uses):
// the key goes the way a key from the window system goes, so the
// program's filters and the focused widget see it as typed.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text, bool autorep, ushort count);
// Its entry for a mouse event, the same way.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace Platform::Sim {

namespace {

constexpr qint32 kAppPid = 4242;
// Named windows take process ids counting up from here, so the first is 4300 and the second 4301.
// They stay distinct from the field's application, which a script may have at the same time.
constexpr qint32 kFirstChatPid = 4300;
// Seconds after each typed character when a step gives no "gap", and after each named key.
constexpr double kDefaultGap = 0.05;
// How long the pointer rests over one of this program's windows before a
// scripted click presses.
constexpr double kClickRest = 1.0;

// One key the user types: the program's key code and flags, and the key as
// Qt names it for this program's own windows.
struct TypedKey {
    // The code and flags feed the simulated keyboard; the text goes both there and to Qt, and the
    // Qt key is used only when one of this program's windows receives the key.
    std::uint16_t code = 0;
    std::uint64_t flags = 0;
    QString text;
    int qtKey = 0;
};

// The ANSI key codes of the printable ASCII characters (unshifted forms).
const QHash<QChar, std::uint16_t>& ansiCodes() {
    // Built once on first use. Every character also gives its shifted partner through unshifted(),
    // so only unshifted forms belong in the table.
    static const QHash<QChar, std::uint16_t> codes = [] {
        QHash<QChar, std::uint16_t> out;
        // The position of a character in this string is its key code: 'a' is 0, 's' is 1 and 'm'
        // is 46. Adding or removing a character shifts every code after it. The two '?' hold the
        // places of codes 10 and 36 and are skipped; a real question mark is typed as shift and
        // '/'.
        const char* letters = "asdfhgzxcv?bqweryt123465=97-80]ou[ip?lj'k;\\,/nm.";
        for (int i = 0; letters[i]; ++i)
            if (letters[i] != '?') out.insert(QLatin1Char(letters[i]), std::uint16_t(i));
        out.insert(QLatin1Char(' '), 49);
        out.insert(QLatin1Char('`'), 50);
        return out;
    }();
    return codes;
}

// The unshifted character of a shifted one on a US keyboard.
QChar unshifted(QChar c) {
    // The two strings are matched by position and must stay equally long: '!' is at 1 in both and
    // gives '1', '?' is at 20 and gives '/'. Characters not found here are lowercased, which turns
    // 'A' into 'a' and leaves digits and the space as they are.
    static const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    static const QString plain = QStringLiteral("`1234567890-=[]\\;',./");
    const int at = shifted.indexOf(c);
    if (at >= 0) return plain.at(at);
    return c.toLower();
}

// Gives nothing for a character outside the US table, such as an accented letter or a line break;
// the parser then refuses the whole script.
std::optional<TypedKey> keyForCharacter(QChar c) {
    const QChar base = unshifted(c);
    const auto code = ansiCodes().constFind(base);
    if (code == ansiCodes().constEnd()) return std::nullopt;
    TypedKey key;
    key.code = *code;
    // A character that differs from its unshifted form needs shift. 'A' becomes code 0 with shift,
    // while 'a' is code 0 with no flags.
    key.flags = base != c ? KeyFlags::shift : 0;
    key.text = QString(c);
    // Qt names a letter key by its capital whatever the case typed, so 'a' and 'A' both give
    // Key_A. For the other printable ASCII characters the Qt key equals the character's own code,
    // so '!' gives 33, which is Key_Exclam, and not the key for '1'.
    key.qtKey = c.isLetter() ? int(Qt::Key_A) + (c.toUpper().unicode() - 'A') : int(c.toUpper().unicode());
    return key;
}

// Names match in any case, so "Return" works like "return". These keys carry no modifier flags,
// and their text is the control character a real key press would deliver.
std::optional<TypedKey> namedKey(const QString& name) {
    static const QHash<QString, TypedKey> keys{
        {QStringLiteral("return"), {KeyCode::returnKey, 0, QStringLiteral("\r"), Qt::Key_Return}},
        {QStringLiteral("backspace"), {KeyCode::deleteBackward, 0, QString(QChar(8)), Qt::Key_Backspace}},
        {QStringLiteral("escape"), {KeyCode::escape, 0, QString(QChar(27)), Qt::Key_Escape}},
        {QStringLiteral("tab"), {KeyCode::tab, 0, QStringLiteral("\t"), Qt::Key_Tab}},
        {QStringLiteral("space"), {KeyCode::space, 0, QStringLiteral(" "), Qt::Key_Space}},
    };
    const auto found = keys.constFind(name.toLower());
    if (found == keys.constEnd()) return std::nullopt;
    return *found;
}

std::optional<SimWrites> writesNamed(const QString& name) {
    if (name == QLatin1String("apply")) return SimWrites::apply;
    if (name == QLatin1String("ignore")) return SimWrites::ignore;
    if (name == QLatin1String("refuse")) return SimWrites::refuse;
    if (name == QLatin1String("late")) return SimWrites::late;
    return std::nullopt;
}

// [r, g, b] with each channel 0 to 255.
std::optional<QColor> colourOf(const QJsonValue& value) {
    // A value that is no array reads as an empty one and fails the size check, so a missing colour
    // and a malformed one are refused alike.
    const QJsonArray rgb = value.toArray();
    if (rgb.size() != 3) return std::nullopt;
    int c[3];
    for (int i = 0; i < 3; ++i) {
        // A channel that is no number becomes -1 and is refused by the range test. That test comes
        // before the conversion to int, so only values that fit are converted; 127.5 is in range
        // but refused as not whole.
        const double v = rgb.at(i).toDouble(-1);
        if (v < 0 || v > 255 || v != int(v)) return std::nullopt;
        c[i] = int(v);
    }
    return QColor(c[0], c[1], c[2]);
}

// Also false for no window at all, so type() can pass the focus window without checking it first.
// A window flagged as not accepting focus never takes scripted keys.
bool acceptsFocus(const QWindow* window) { return window && !window->flags().testFlag(Qt::WindowDoesNotAcceptFocus); }

// Shift is the only flag carried over, as it is the only one keyForCharacter() sets.
Qt::KeyboardModifiers qtModifiers(std::uint64_t flags) {
    return (flags & KeyFlags::shift) ? Qt::ShiftModifier : Qt::NoModifier;
}

} // namespace

// Everything parsed from the script together with what playback needs. It is held by shared
// pointer because the scheduled callbacks must keep it, and the chat windows it owns, alive
// between steps.
struct SimScript::State {
    struct Step {
        enum class Kind {
            wait,
            key,
            printField,
            printChat,
            clickInput,
            quit,
            hotKey,
            click,
            message,
            scroll,
            move,
            minimise,
            restore,
            close
        } kind = Kind::wait;
        // The delay is counted once this step has been carried out. A "wait" step does nothing
        // else, so {"wait": 1.5} is just an empty step with 1.5 here.
        double after = 0; // seconds before the next step
        TypedKey key;
        QString window;    // the named chat window of a window step
        QString text;      // a message's text
        QPointF point;     // a click's place in the window; a move's distance
        double amount = 0; // a scroll's distance; a hot key's id

        static Step of(Kind kind, double after = 0, TypedKey key = {}) {
            Step step;
            step.kind = kind;
            step.after = after;
            step.key = std::move(key);
            return step;
        }
    };
    struct Window {
        QString name;
        QRectF frame;
        // Empty after parsing and filled by start(), since building the window needs the services.
        std::unique_ptr<SimChatWindow> chat;
    };
    std::vector<Window> windows;
    bool hasField = true;
    QString appName = QStringLiteral("Chat");
    QString bundleID = QStringLiteral("org.example.chat");
    SimTextField field;
    QHash<QString, QString> translations;
    QHash<QString, QString> languages;
    std::vector<Step> steps;
    // A chat window that draws its own input box, in place of the field.
    std::optional<ChatLook> chatLook;
    QString chatDraft;
    std::unique_ptr<SimChatWindow> drawnChat;

    // Borrowed, not owned: the services must outlive the playback, because each step reaches them
    // through this pointer.
    SimServices* services = nullptr;
    AXElement fieldElement;
    // Index of the step to run next; equal to the number of steps once the script is finished.
    std::size_t next = 0;

    void run(const std::shared_ptr<State>& self);
    void type(const TypedKey& key);
    SimChatWindow* chat(const QString& name);
    void click(SimChatWindow& chat, QPointF at);
    void windowStep(const Step& step);
};

SimScript::SimScript() : m_state(std::make_shared<State>()) {}
SimScript::~SimScript() = default;
// A moved-from script has no state left, so start() must not be called on it.
SimScript::SimScript(SimScript&&) noexcept = default;

// Stops at the first problem and returns nothing, leaving the reason in `error` when the caller
// passed one. Missing optional parts keep their defaults.
std::optional<SimScript> SimScript::parse(const QByteArray& json, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<SimScript> {
        if (error) *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) return fail(QStringLiteral("not a JSON object: ") + parseError.errorString());
    const QJsonObject root = document.object();
    SimScript script;
    State& s = *script.m_state;

    const QJsonObject app = root.value(QStringLiteral("app")).toObject();
    // The current value doubles as the fallback, so a missing or non-string name leaves the
    // default in place.
    s.appName = app.value(QStringLiteral("name")).toString(s.appName);
    s.bundleID = app.value(QStringLiteral("bundle")).toString(s.bundleID);

    const QJsonObject windows = root.value(QStringLiteral("windows")).toObject();
    // A QJsonObject yields its keys in sorted order, not in the order of the file. As start()
    // brings each window to the front in turn, the window whose name sorts last begins in front.
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        const QJsonArray f = it.value().toObject().value(QStringLiteral("frame")).toArray();
        // Reading before the size check is fine: an index past the end of a QJsonArray gives an
        // undefined value, which reads as 0. A short array is then refused just below, as is a
        // frame less than 100 points wide or high.
        const QRectF frame(f.at(0).toDouble(), f.at(1).toDouble(), f.at(2).toDouble(), f.at(3).toDouble());
        if (f.size() != 4 || !(frame.width() >= 100) || !(frame.height() >= 100))
            return fail(QStringLiteral("window \"") + it.key() + QStringLiteral("\": \"frame\" is no [x, y, w, h]"));
        s.windows.push_back(State::Window{it.key(), frame, nullptr});
    }
    // A script without windows gets the field even if it never mentions one. With windows, the
    // field's application appears only when "field" is written out, even as an empty object.
    s.hasField = s.windows.empty() || root.contains(QStringLiteral("field"));

    const QJsonObject field = root.value(QStringLiteral("field")).toObject();
    s.field.frame = QRectF(200, 150, 500, 60);
    s.field.value = field.value(QStringLiteral("value")).toString();
    // An empty selection after the last character, where typing continues: the value "hello" gives
    // location 5 and length 0.
    s.field.selection = AXRange{s.field.value.size(), 0};
    // An absent "writes" keeps the field's own default, while a present but unknown one fails, so
    // a misspelling is not quietly ignored.
    if (field.contains(QStringLiteral("writes"))) {
        const std::optional<SimWrites> writes = writesNamed(field.value(QStringLiteral("writes")).toString());
        if (!writes) return fail(QStringLiteral("unknown \"writes\""));
        s.field.writes = *writes;
    }
    s.field.dropsPaste = field.value(QStringLiteral("dropsPaste")).toBool();
    s.field.ignoresPaste = field.value(QStringLiteral("ignoresPaste")).toBool();

    if (root.contains(QStringLiteral("chat"))) {
        const QJsonObject chat = root.value(QStringLiteral("chat")).toObject();
        ChatLook look;
        const std::optional<QColor> box = colourOf(chat.value(QStringLiteral("box")));
        const std::optional<QColor> border = colourOf(chat.value(QStringLiteral("border")));
        const std::optional<QColor> text = colourOf(chat.value(QStringLiteral("text")));
        const std::optional<QColor> caret = colourOf(chat.value(QStringLiteral("caret")));
        const QJsonArray insets = chat.value(QStringLiteral("insets")).toArray();
        // The four colours and the insets have no defaults, so a drawn chat must state them all.
        // The caret width and the draft are optional.
        if (!box || !border || !text || !caret || insets.size() != 4)
            return fail(QStringLiteral("\"chat\" needs \"box\", \"border\", \"text\", \"caret\" and four \"insets\""));
        look.boxBackground = *box;
        look.border = *border;
        look.text = *text;
        look.caret = *caret;
        // Sizes out of range are pulled to the nearest limit instead of failing the script: a
        // caret width of 5 becomes 3, and an inset of 50 becomes 40.
        look.caretWidth = std::clamp(chat.value(QStringLiteral("caretWidth")).toDouble(2), 1.0, 3.0);
        look.insetTop = std::clamp(insets.at(0).toDouble(), 0.0, 40.0);
        look.insetLeft = std::clamp(insets.at(1).toDouble(), 0.0, 40.0);
        look.insetBottom = std::clamp(insets.at(2).toDouble(), 0.0, 40.0);
        look.insetRight = std::clamp(insets.at(3).toDouble(), 0.0, 40.0);
        s.chatLook = look;
        s.chatDraft = chat.value(QStringLiteral("draft")).toString();
    }

    const QJsonObject translate = root.value(QStringLiteral("translate")).toObject();
    for (auto it = translate.begin(); it != translate.end(); ++it)
        s.translations.insert(it.key(), it.value().toString());
    const QJsonObject languages = root.value(QStringLiteral("languages")).toObject();
    for (auto it = languages.begin(); it != languages.end(); ++it)
        s.languages.insert(it.key(), it.value().toString());

    // The step a window step acts on, and its window's name.
    static const QList<std::pair<QString, State::Step::Kind>> windowSteps{
        {QStringLiteral("click"), State::Step::Kind::click},
        {QStringLiteral("message"), State::Step::Kind::message},
        {QStringLiteral("scroll"), State::Step::Kind::scroll},
        {QStringLiteral("move"), State::Step::Kind::move},
        {QStringLiteral("minimise"), State::Step::Kind::minimise},
        {QStringLiteral("restore"), State::Step::Kind::restore},
        {QStringLiteral("close"), State::Step::Kind::close},
    };
    // Counted from 1 and over the script's own steps, for error messages. It can differ from the
    // index in the step list, where one "type" becomes many steps.
    int number = 0;
    for (const QJsonValue& value : root.value(QStringLiteral("steps")).toArray()) {
        ++number;
        const QJsonObject step = value.toObject();
        State::Step out;
        // Finds the first entry of the table whose key the step contains. If a step has several
        // such keys, the order of the table decides, not the order in the file.
        const auto named = std::find_if(windowSteps.begin(), windowSteps.end(),
                                        [&step](const auto& w) { return step.contains(w.first); });
        // {"click": "input"} clicks into the drawn chat's input box, not a
        // named window.
        if (step.value(QStringLiteral("click")).toString() == QLatin1String("input") && s.chatLook) {
            s.steps.push_back(State::Step::of(State::Step::Kind::clickInput));
        } else if (named != windowSteps.end()) {
            out.kind = named->second;
            out.window = step.value(named->first).toString();
            const QString where = QStringLiteral("step %1 (\"%2\")").arg(number).arg(named->first);
            if (std::none_of(s.windows.begin(), s.windows.end(),
                             [&out](const State::Window& w) { return w.name == out.window; }))
                return fail(where + QStringLiteral(": no window named \"") + out.window + QLatin1Char('"'));
            // "by" has two shapes: a pair for a move, read here, and a single number for a scroll,
            // read into the amount below. Reading the wrong shape gives zeros, so both can be read
            // for every window step and each kind uses its own.
            const QJsonArray at =
                step.value(out.kind == State::Step::Kind::move ? QStringLiteral("by") : QStringLiteral("at")).toArray();
            out.point = QPointF(at.at(0).toDouble(), at.at(1).toDouble());
            out.text = step.value(QStringLiteral("text")).toString();
            out.amount = step.value(QStringLiteral("by")).toDouble();
            if (out.kind == State::Step::Kind::click && at.size() != 2)
                return fail(where + QStringLiteral(": \"at\" is no [x, y]"));
            if (out.kind == State::Step::Kind::message && out.text.isEmpty())
                return fail(where + QStringLiteral(": no \"text\""));
            out.after = 0;
            s.steps.push_back(out);
        } else if (step.contains(QStringLiteral("hotKey"))) {
            out.kind = State::Step::Kind::hotKey;
            out.amount = step.value(QStringLiteral("hotKey")).toDouble();
            s.steps.push_back(out);
        } else if (step.contains(QStringLiteral("wait"))) {
            // A negative or non-numeric wait counts as 0, so a delay never runs backwards.
            out.after = std::max(0.0, step.value(QStringLiteral("wait")).toDouble());
            s.steps.push_back(out);
        } else if (step.contains(QStringLiteral("type"))) {
            // Each character becomes a step of its own, with the gap after it, the last one
            // included: "hi" with a gap of 0.05 is two steps and takes 0.1 seconds before the next
            // step starts.
            const double gap = std::max(0.0, step.value(QStringLiteral("gap")).toDouble(kDefaultGap));
            for (const QChar c : step.value(QStringLiteral("type")).toString()) {
                const std::optional<TypedKey> key = keyForCharacter(c);
                if (!key) return fail(QStringLiteral("no key types \"") + c + QLatin1Char('"'));
                s.steps.push_back(State::Step::of(State::Step::Kind::key, gap, *key));
            }
        } else if (step.contains(QStringLiteral("key"))) {
            const std::optional<TypedKey> key = namedKey(step.value(QStringLiteral("key")).toString());
            if (!key) return fail(QStringLiteral("unknown key"));
            s.steps.push_back(State::Step::of(State::Step::Kind::key, kDefaultGap, *key));
        } else if (step.value(QStringLiteral("print")).toString() == QLatin1String("field")) {
            s.steps.push_back(State::Step::of(State::Step::Kind::printField));
        } else if (step.value(QStringLiteral("print")).toString() == QLatin1String("chat")) {
            if (!s.chatLook) return fail(QStringLiteral("no \"chat\" to print"));
            s.steps.push_back(State::Step::of(State::Step::Kind::printChat));
        } else if (step.contains(QStringLiteral("quit"))) {
            s.steps.push_back(State::Step::of(State::Step::Kind::quit));
        } else {
            return fail(QStringLiteral("step %1: unknown step").arg(number));
        }
    }
    return script;
}

// The local script is destroyed on return, but the callback posted by start() holds the shared
// state, so the steps still play.
void SimScript::startFromEnvironment(SimServices& services) {
    const QString path = qEnvironmentVariable("ZL_SIM_SCRIPT");
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ZL_SIM_SCRIPT: cannot read %s\n", qPrintable(path));
        return;
    }
    QString error;
    std::optional<SimScript> script = parse(file.readAll(), &error);
    if (!script) {
        std::fprintf(stderr, "ZL_SIM_SCRIPT: %s\n", qPrintable(error));
        return;
    }
    script->start(services);
}

void SimScript::start(SimServices& services) {
    State& s = *m_state;
    s.services = &services;
    SimDesktop& desktop = services.desktop();
    SimAccessibility& ax = services.accessibility();
    if (s.hasField) {
        // The application is launched before its window and field are added, and only then is the
        // field focused and the application brought to the front.
        desktop.launch({kAppPid, s.bundleID, s.appName});
        const QRectF frame(100, 100, 800, 600);
        const AXElement window = ax.addWindow(kAppPid, frame);
        if (s.chatLook) {
            s.drawnChat = std::make_unique<SimChatWindow>(services, kAppPid, s.bundleID, frame, *s.chatLook);
            s.drawnChat->setText(s.chatDraft);
            // Accessibility sees a field there but cannot read it.
            SimTextField drawn;
            drawn.frame = s.drawnChat->inputBox();
            drawn.hidden = true;
            s.fieldElement = ax.addField(window, drawn);
        } else {
            s.fieldElement = ax.addField(window, s.field);
        }
        ax.focus(kAppPid, s.fieldElement);
        desktop.setFrontmost(kAppPid);
    }
    qint32 pid = kFirstChatPid;
    for (State::Window& w : s.windows) {
        // Each window is an application process of its own, though all share one bundle id.
        // Bringing each to the front as it is made leaves the last one in front.
        w.chat = std::make_unique<SimChatWindow>(services, pid, s.bundleID, w.frame, ChatLook::messenger());
        desktop.setFrontmost(pid++);
    }

    // Copied so that the fallback holds its own table and does not depend on the state, which may
    // be gone once the steps are done.
    const QHash<QString, QString> translations = s.translations;
    services.translation().setFallback([translations](const QString& text, const QString&, const QString&) {
        return translations.value(text, text);
    });
    for (auto it = s.languages.constBegin(); it != s.languages.constEnd(); ++it)
        services.languages().setAnswer(it.key(), it.value(), 0.99);

    std::shared_ptr<State> state = m_state;
    services.scheduler().post([state] { state->run(state); });
}

void SimScript::State::run(const std::shared_ptr<State>& self) {
    // Past the last step nothing more is scheduled, so playback ends here and the callbacks' hold
    // on the state ends with it.
    if (next >= steps.size()) return;
    // The index moves on before the step acts. The reference stays valid throughout because the
    // list is not changed after parsing.
    const Step& step = steps[next++];
    switch (step.kind) {
    case Step::Kind::wait: break;
    case Step::Kind::key: type(step.key); break;
    case Step::Kind::printField: {
        const QByteArray line = (QStringLiteral("field: ") + services->accessibility().field(fieldElement).value +
                                 QLatin1Char('\n'))
                                    .toUtf8();
        // Written by length, so the text comes out whole whatever characters it contains. The
        // flush matters when the output goes to a pipe, where it would otherwise sit in a buffer
        // and could be lost when a "quit" step ends the process.
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        break;
    }
    case Step::Kind::printChat: {
        QString out = QStringLiteral("chat: ") + drawnChat->text() + QLatin1Char('\n');
        for (const QString& sent : drawnChat->sent())
            out += QStringLiteral("sent: ") + sent + QLatin1Char('\n');
        const QByteArray line = out.toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        break;
    }
    case Step::Kind::clickInput: SimPointer::of(services->desktop()).click(drawnChat->inputBox().center()); break;
    // Returns without scheduling, so steps written after a "quit" are not run.
    case Step::Kind::quit: ::kill(::getpid(), SIGTERM); return;
    case Step::Kind::hotKey:
        // Looks up the combination by its id when the step runs, so the program may register it at
        // any time before that. An id that is not registered presses nothing, and the script goes
        // on.
        for (const SimHotKeys::Held& held : services->hotKeys().registered())
            if (held.id == std::uint32_t(step.amount)) {
                services->hotKeys().press(held.keyCode, held.modifiers);
                services->hotKeys().release(held.keyCode, held.modifiers);
                break;
            }
        break;
    default: windowStep(step); break;
    }
    // The next step is timed from the end of this one, and the captured pointer keeps the state
    // alive until then.
    services->scheduler().after(step.after, [self] { self->run(self); });
}

SimChatWindow* SimScript::State::chat(const QString& name) {
    for (Window& w : windows)
        if (w.name == name) return w.chat.get();
    return nullptr;
}

// Runs the steps that name a window. The name was checked while parsing, so the null test matters
// only if the window has not been built.
void SimScript::State::windowStep(const Step& step) {
    SimChatWindow* window = chat(step.window);
    if (!window) return;
    SimDesktop& desktop = services->desktop();
    const std::optional<WindowInfo> info = desktop.window(window->window());
    const QRectF frame = info ? info->frame : QRectF();
    switch (step.kind) {
    case Step::Kind::click: click(*window, step.point); break;
    case Step::Kind::message: window->addMessage(step.text); break;
    case Step::Kind::scroll:
        desktop.scrollWheel(frame.center());
        window->scrollMessages(step.amount);
        break;
    // Distances are given y down, as the user sees them; global points
    // grow upwards.
    case Step::Kind::move:
        // A move by [10, 30] shifts the frame 10 to the right and 30 down, which is -30 in global
        // points.
        desktop.moveWindow(window->window(), frame.translated(step.point.x(), -step.point.y()));
        break;
    case Step::Kind::minimise: desktop.minimizeWindow(window->window()); break;
    case Step::Kind::restore: desktop.restoreWindow(window->window()); break;
    case Step::Kind::close: desktop.closeWindow(window->window()); break;
    default: break;
    }
}

// Does nothing when the desktop no longer knows the window. The pointer is moved first, whichever
// window ends up taking the click.
void SimScript::State::click(SimChatWindow& chat, QPointF at) {
    const std::optional<WindowInfo> info = services->desktop().window(chat.window());
    if (!info) return;
    // `at` is in the window, y down from its top-left corner.
    const QPointF global(info->frame.left() + at.x(), info->frame.bottom() - at.y());
    const QPointF qtPoint = Coordinates::toQt(global, services->desktop().mainQtGeometry());
    services->desktop().setPointerLocation(global);
    // One of this program's windows over the point takes the click (the
    // topmost first), as the window system would hand it over.
    const QWindowList ours = QGuiApplication::topLevelWindows();
    for (auto it = ours.crbegin(); it != ours.crend(); ++it) {
        QWindow* window = *it;
        if (!window->isVisible() || !window->geometry().contains(qtPoint.toPoint())) continue;
        const QPointF local = qtPoint - window->geometry().topLeft();
        // The events are delivered later, when the window may already be destroyed; the guarded
        // pointer then reads as null and the event is dropped.
        QPointer<QWindow> target = window;
        // The pointer arrives first and rests a moment before the press, as
        // a hand does (what lies under it is worked out meanwhile).
        QMetaObject::invokeMethod(
            window,
            [target, local, qtPoint] {
                if (target)
                    qt_handleMouseEvent(target, local, qtPoint, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                                        Qt::NoModifier, 0);
            },
            Qt::QueuedConnection);
        // This returns at once, and a click step adds no delay, so the next step runs before the
        // press. A script that depends on the click's effect needs a "wait" of more than one
        // second after it.
        services->scheduler().after(kClickRest, [target, local, qtPoint] {
            if (!target) return;
            qt_handleMouseEvent(target, local, qtPoint, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                                Qt::NoModifier, 0);
            // Handling the press may close and delete the window, so the pointer is checked again
            // before the release.
            if (!target) return;
            qt_handleMouseEvent(target, local, qtPoint, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                                Qt::NoModifier, 0);
        });
        // A click taken by one of this program's windows is not passed on to the simulated
        // desktop; only one that meets none of them reaches the call below.
        return;
    }
    services->desktop().click(global);
}

void SimScript::State::type(const TypedKey& key) {
    KeyEvent down = SimKeyboard::keyDown(key.code, key.flags, key.text);
    // The key always goes through the simulated keyboard first, so the program's key tap sees it
    // whichever window has the focus. A key the tap keeps reaches neither a Qt window nor the
    // drawn chat.
    if (!services->keyboard().type(down)) return; // the key tap holds it
    // Let through: while one of this program's windows has the keyboard,
    // the key is that window's.
    QWindow* window = QGuiApplication::focusWindow();
    if (!acceptsFocus(window)) {
        // The chat window's own input takes what no window of ours does.
        if (drawnChat) drawnChat->receive(down);
        return;
    }
    // Queued behind the events already posted to the program (keys the bar
    // replays after taking the keyboard), as the window system queues them.
    const Qt::KeyboardModifiers modifiers = qtModifiers(key.flags);
    QPointer<QWindow> target = window;
    QMetaObject::invokeMethod(
        window,
        [target, key, modifiers] {
            if (!target) return;
            qt_handleKeyEvent(target, QEvent::KeyPress, key.qtKey, modifiers, key.text, false, 1);
            qt_handleKeyEvent(target, QEvent::KeyRelease, key.qtKey, modifiers, key.text, false, 1);
        },
        Qt::QueuedConnection);
}

} // namespace Platform::Sim
