/*
 * Runs one document in a web engine view and carries messages both ways. The engine's requests for
 * the app's own scheme are answered by the options' `serve`, and other schemes are blocked, apart
 * from data and blob URLs. Calls into the page run as scripts whose results are matched by number;
 * messages from the page arrive as console lines and are parsed in `receive`. Answers, messages
 * and load reports are posted to the main thread instead of being delivered inside the engine's
 * own callback. Once the renderer has ended, `alive_` is false and calls are answered with
 * nothing.
 */
#include "platform/web/WebPage.h"

#include "platform/core/SerialQueue.h"
#include "platform/core/Uuid.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QStackedLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

namespace sollerin {
namespace {

// Registration, the handler and the interceptor all rely on this one name, and the home URL has to
// use it too.
constexpr auto schemeName = "sollerin";
// Compared with `QString::size`, so it counts UTF-16 units, the token included. At two bytes each,
// the limit is 60 MB of text.
constexpr qsizetype maxMessageUtf16Units = 30'000'000;

// The initialiser of the static runs once per process. It has to come before the first profile is
// made, because the engine reads the flags and the registered schemes when it starts.
void prepareEngine()
{
    [[maybe_unused]] static const bool prepared = [] {
        // The resolver rule stops what no interceptor sees, such as a preconnect. Replacing the variable also keeps the
        // environment from switching the sandbox off.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--ignore-gpu-blocklist --log-level=3 \"--host-resolver-rules=MAP * ~NOTFOUND\" "
                "--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
        QWebEngineUrlScheme scheme(schemeName);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
}

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit SchemeHandler(const WebPage::Options& options)
        : options_(options)
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // The page waits for this call, and a refusal becomes a failed request.
        const auto response = options_.serve(job->requestMethod(), job->requestUrl());
        if (!response) {
            const bool missing = response.error() == WebPage::Refusal::fileDoesNotExist;
            job->fail(missing ? QWebEngineUrlRequestJob::UrlNotFound : QWebEngineUrlRequestJob::UrlInvalid);
            return;
        }
        // Owned by the job, so the bytes last as long as the engine may read them.
        auto* body = new QBuffer(job);
        body->setData(response->bytes);
        job->reply(response->type, body);
    }

private:
    const WebPage::Options& options_;
};

class Confinement : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& request) override
    {
        const auto scheme = request.requestUrl().scheme();
        // Data and blob URLs carry or name content that the page already has, so they pass.
        request.block(scheme != schemeName && scheme != "data" && scheme != "blob");
    }
};

// A page that shows no dialogs and goes only where it is allowed to.
class QuietPage : public QWebEnginePage {
public:
    QuietPage(QWebEngineProfile* profile, const WebPage::Options& options)
        : QWebEnginePage(profile)
        , options_(options)
    {
    }

    std::function<void(const QString&)> onConsole;

protected:
    // Navigation inside a subframe is refused outright. The first attempt of the main frame must
    // be the home URL and uses up that chance even when refused. Later ones are put to
    // `allowsNavigation`, and without such a function they are refused.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame)
            return false;
        if (!std::exchange(started_, true))
            return url == options_.home;
        return options_.allowsNavigation && options_.allowsNavigation(url);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& text, int, const QString&) override
    {
        // Must be set before anything loads, as an empty function would throw; `makePage` does so.
        onConsole(text);
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

private:
    const WebPage::Options& options_;
    bool started_ = false;
};

} // namespace

// The members are in the order in which the engine wants them made; it needs them destroyed in the reverse.
class WebPage::Engine {
public:
    using Answer = std::function<void(std::optional<QString>)>;

    Engine(WebPage& owner, Options options)
        : owner_(owner)
        , options_(std::move(options))
        , frame_(new QWidget)
    {
        // The frame exists even when the engine cannot run, so `view()` has a widget to give in
        // that case too.
        frame_->resize(options_.size);
        if (!engineAvailable()) {
            report(&WebPage::onFailure);
            return;
        }
        prepareEngine();
        makePage();
        auto* view = new QWebEngineView;
        // The view does not take ownership of the page, which stays with `page_`.
        view->setPage(page_.get());
        view->setContextMenuPolicy(Qt::NoContextMenu);
        view->setAcceptDrops(false);
        view->resize(options_.size);
        (new QStackedLayout(frame_))->addWidget(view);
        // Comes last, when handlers, settings and signals are all in place.
        page_->load(options_.home);
    }

    // Waiting calls are answered first, and the signals are cut so that the teardown reports
    // nothing. Then the view goes before its page, and the page before its profile. If a parent
    // widget has already deleted the frame, the pointer is null and the delete does nothing.
    ~Engine()
    {
        abandonCalls();
        if (page_)
            page_->disconnect(&connections_);
        delete frame_;
        page_.reset();
    }

    QWidget* view() const { return frame_; }

    // With `done`, the call is kept under a new number until its result comes or it is abandoned,
    // whichever is first. Without it, the script just runs, or is dropped when the renderer is
    // gone.
    void evaluate(const QString& source, Answer done)
    {
        if (!done) {
            if (alive_)
                page_->runJavaScript(source);
            return;
        }
        calls_[++lastCall_] = std::move(done);
        if (!alive_) {
            abandonCalls();
            return;
        }
        // The number is copied into the callback, since `lastCall_` moves on with the next call.
        page_->runJavaScript(source, [this, id = lastCall_](const QVariant& result) {
            // Extracting the entry ensures a single answer: if the call was abandoned, nothing is
            // found. A result that is not a string is answered as no value.
            if (auto call = calls_.extract(id))
                answer(std::move(call.mapped()),
                       result.typeId() == QMetaType::QString ? std::optional(result.toString()) : std::nullopt);
        });
    }

    void setZoom(double factor)
    {
        if (alive_)
            page_->setZoomFactor(factor);
    }

private:
    void makePage()
    {
        // A profile made without a name is off the record, so its cookies and storage are not kept
        // on disk.
        profile_ = std::make_unique<QWebEngineProfile>();
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->installUrlSchemeHandler(schemeName, &handler_);
        profile_->setUrlRequestInterceptor(&confinement_);
        page_ = std::make_unique<QuietPage>(profile_.get(), options_);
        alive_ = true;

        auto* settings = page_->settings();
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, options_.scripts);
        settings->setAttribute(QWebEngineSettings::ShowScrollBars, options_.scripts);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        for (const auto off : {QWebEngineSettings::JavascriptCanOpenWindows, QWebEngineSettings::DnsPrefetchEnabled,
                               QWebEngineSettings::ErrorPageEnabled, QWebEngineSettings::AutoLoadIconsForPage,
                               QWebEngineSettings::FocusOnNavigationEnabled, QWebEngineSettings::PdfViewerEnabled})
            settings->setAttribute(off, false);
        if (options_.scripts)
            installStartScript();

        page_->onConsole = [this](const QString& text) { receive(text); };
        QObject::connect(page_.get(), &QWebEnginePage::featurePermissionRequested, &connections_,
                         [this](const QUrl& origin, auto feature) {
                             page_->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                         });
        // Only the first load counts: a navigation that was refused later on also ends as a failed load.
        QObject::connect(
            page_.get(), &QWebEnginePage::loadFinished, &connections_,
            [this](bool loaded) { report(loaded ? &WebPage::onLoaded : &WebPage::onFailure); },
            Qt::SingleShotConnection);
        QObject::connect(page_.get(), &QWebEnginePage::renderProcessTerminated, &connections_, [this] {
            // Set first, so that no further script is sent to a dead renderer. This can happen
            // after a successful load, so `onFailure` may follow `onLoaded`.
            alive_ = false;
            abandonCalls();
            report(&WebPage::onFailure);
        });
    }

    // Messages travel over the console, marked with a token that only this script, and so only the main frame, knows.
    void installStartScript()
    {
        QWebEngineScript script;
        // Runs ahead of the document's own scripts, so `send` keeps the original `console.info`
        // even if the page replaces it later. The braces keep `token` out of the page's reach, and
        // out of the start script's, which can use `window.channels`. The channel name goes in
        // unescaped, so it must not contain a quote or backslash.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(
            QString(
                "{const token='%1',send=console.info;window.channels={'%2':{post:message=>send(token+JSON.stringify(message))}};}")
                .arg(token_, options_.channel) +
            options_.startScript);
        page_->scripts().insert(script);
    }

    void receive(const QString& text)
    {
        // For a token T, posting {a: 1} logs T{"a":1}, and the part after T is parsed. Ordinary
        // console lines lack the token and are ignored, as is anything sent while the page is not
        // at its home URL.
        if (!text.startsWith(token_) || text.size() > maxMessageUtf16Units || page_->url() != options_.home)
            return;
        if (auto message = parseJsonObject(QStringView(text).mid(token_.size()).toUtf8()))
            postToMain(owner_.lifetime_.guard(
                [&owner = owner_, message = std::move(*message)] { notify(owner.onMessage, message); }));
    }

    // Takes a pointer to the member, not its value, so the callback is looked up when the posted
    // task runs. That lets an owner set `onLoaded` or `onFailure` after the constructor has
    // already reported.
    void report(std::function<void()> WebPage::*callback)
    {
        postToMain(owner_.lifetime_.guard([&owner = owner_, callback] { notify(owner.*callback); }));
    }

    // Not tied to the owner's lifetime, unlike `report`: calls abandoned by the destructor are
    // still answered. So `done` may run after the page object is gone and must not rely on it.
    static void answer(Answer done, std::optional<QString> result)
    {
        postToMain([done = std::move(done), result = std::move(result)] { done(result); });
    }

    void abandonCalls()
    {
        // The map is emptied before the answers go out, so a late script result finds no entry and
        // cannot answer twice.
        for (auto& [id, done] : std::exchange(calls_, {}))
            answer(std::move(done), {});
    }

    WebPage& owner_;
    // `handler_` and the page hold references to this, so it must be declared before them.
    const Options options_;
    const QString token_ = newUuidText();
    std::map<std::int64_t, Answer> calls_;
    std::int64_t lastCall_ = 0;
    bool alive_ = false;
    // Stands as the receiver of the page's signals, so the destructor can cut them all in one
    // call.
    QObject connections_;
    SchemeHandler handler_{options_};
    Confinement confinement_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<QuietPage> page_;
    QPointer<QWidget> frame_;
};

bool WebPage::engineAvailable()
{
    // Chromium does not run its sandbox as root. The application is checked before its platform is
    // asked for.
    return geteuid() != 0 && qGuiApp && QGuiApplication::platformName() != "offscreen";
}

WebPage::WebPage(Options options)
{
    engine_ = std::make_unique<Engine>(*this, std::move(options));
}

WebPage::~WebPage() = default;

QWidget* WebPage::view() const
{
    return engine_->view();
}

void WebPage::call(const QString& function, const Json& argument, std::function<void(std::optional<QString>)> done)
{
    // The function name is pasted in as code, so it must come from the program itself. A function
    // "show" with the argument {"n":1} runs as window.show({"n":1}).
    engine_->evaluate("window." + function + "(" + QString::fromUtf8(toBytes(argument)) + ")", std::move(done));
}

void WebPage::setZoom(double factor)
{
    engine_->setZoom(factor);
}

} // namespace sollerin
