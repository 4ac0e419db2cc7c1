#include "Fakes.hpp"
#include "web/AllowedHost.hpp"
#include "web/WebView.hpp"

namespace pelunna::test {
namespace {

// The domain and its subdomains pass, with a dot before the domain; look-alikes do not.
TEST(AllowedHost, TheDotBoundaryDecides) {
    for (const char* host : {"pelunnalabs.com", "lab.pelunnalabs.com", "a.b.lab.pelunnalabs.com",
                             "xn--80ak6aa92e.pelunnalabs.com"}) {
        EXPECT_TRUE(web::isAllowedHost(host, "pelunnalabs.com")) << host;
    }
    for (const char* host : {"evilpelunnalabs.com", "pelunnalabs.com.evil.test", "pelunnalabs.co",
                             "lab.pelunnalabs.com.", ".pelunnalabs.com", "PELUNNALABS.COM",
                             "lab.Pelunnalabs.com", "com", ""}) {
        EXPECT_FALSE(web::isAllowedHost(host, "pelunnalabs.com")) << host;
    }
    EXPECT_FALSE(web::isAllowedHost("lab.", ""));
}

const std::string startUrl = "https://lab.pelunnalabs.com/start";
const std::string lesson = "https://lab.pelunnalabs.com/lesson";

// The web view on a fake engine, with what a learner and the page's process do to it.
struct Page {
    void show(const std::string& url) {
        engine.view->shownUrl = url;
        engine.delegate->didCommitNavigation(*engine.view);
    }
    void crash() {
        engine.delegate->webProcessDidTerminate(*engine.view, ProcessTermination::crashed);
    }
    web::Coordinator& coordinator() { return view->coordinator(); }
    void pressReload() { view->update(1.0, refresh = !refresh); }
    EngineView* popup() {
        return engine.delegate->createWebView(*engine.view, {parseUrl(lesson + "/popup"), false});
    }
    // Engine calls since the last call.
    Journal calls() {
        Journal since(engine.journal.begin() + static_cast<long>(seen), engine.journal.end());
        seen = engine.journal.size();
        return since;
    }

    FakeEngine engine;
    FakeServices services;
    std::optional<web::WebView> view{
        std::in_place, engine, services.web(),
        web::ServiceConfig{"pelunnalabs.com", startUrl, "PelunnaLabs/1.0"}};
    bool refresh = false;
    std::size_t seen = 0;
};

// The host the engine's parser finds is judged, wherever the domain shows elsewhere in the text;
// an address without a host is cancelled without a line.
TEST(NavigationPolicy, OnlyHostsOfTheServiceAreAllowed) {
    using enum NavigationPolicy;
    // The address, the verdict, and how many lines say so (one more names the fragment).
    const std::tuple<const char*, NavigationPolicy, std::size_t> rows[] = {
        {"https://pelunnalabs.com/", allow, 2},
        {"https://pelunnalabs.com/#/u/2", allow, 3},
        {"https://pelunnalabs.com@evil.test/", cancel, 2},
        {"https://lab.pelunnalabs.com:443@evil.test/", cancel, 2},
        {"https://evil.test/lab.pelunnalabs.com", cancel, 2},
        {"https://evil.test/?next=https://lab.pelunnalabs.com/", cancel, 2},
        {"https://evil.test/#lab.pelunnalabs.com", cancel, 3},
        {"https://lab.pelunnalabs.com%2eevil.test/", cancel, 2},
        {"about:blank", cancel, 0},
        {"data:text/html,<p>x</p>", cancel, 0},
        {"javascript:alert(1)", cancel, 0},
        {"blob:https://lab.pelunnalabs.com/0b6e", cancel, 0},
        {"file:///etc/passwd", cancel, 0},
        {"not a url", cancel, 0},
    };
    for (const auto& [url, policy, lines] : rows) {
        Page page;
        EXPECT_EQ(page.coordinator().decidePolicyForNavigationAction({parseUrl(url)}), policy)
            << url;
        EXPECT_EQ(page.services.log.lines.size(), lines) << url;
    }
}

// A service popup is laid over its opener; a foreign one is judged once more in its opener,
// unless the engine judged it as a navigation already; one without a host opens nothing.
TEST(Popups, OnlyServicePopupsOpenAndEachClosesOnItsOwnRequest) {
    Page page;
    web::Coordinator& coordinator = page.coordinator();
    const auto open = [&](const char* url, bool hasTargetFrame = false) {
        return coordinator.createWebView(*page.engine.view, {parseUrl(url), hasTargetFrame});
    };
    page.calls();
    EngineView* first = open("https://lab.pelunnalabs.com/a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(open("https://evil.test/x"), nullptr);
    EXPECT_EQ(open("https://evil.test/y", true), nullptr);
    EXPECT_EQ(open("about:blank"), nullptr);
    EXPECT_THAT(page.calls(), ElementsAre("make popup", "load https://evil.test/x"));

    coordinator.webViewDidClose(*page.engine.view);
    EXPECT_EQ(coordinator.openPopupCount(), 1u);
    coordinator.webViewDidClose(*first);
    EXPECT_EQ(coordinator.openPopupCount(), 0u);

    // Eight at a time at most; Ctrl+R closes them all.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(open("https://lab.pelunnalabs.com/b") != nullptr, i < 8) << i;
    }
    page.pressReload();
    EXPECT_EQ(coordinator.openPopupCount(), 0u);
}

// The learner consented to the microphone only, for the service only. A refusal the desktop
// keeps is explained in an alert, shown once the engine holds the denial. Device names are told
// to the service only once the microphone is authorized.
TEST(MediaCapture, OnlyTheServicesMicrophoneIsGrantedAndOnlyAsTheDesktopDecides) {
    using enum MicrophoneStatus;
    using enum MediaCaptureType;
    const std::string lab = "lab.pelunnalabs.com";
    // The origin, what it asks for, the desktop's status, the learner's answer to a prompt,
    // then the grant, whether an alert explains it and whether device names are told.
    const std::tuple<std::optional<std::string>, MediaCaptureType, MicrophoneStatus,
                     std::optional<bool>, bool, bool, bool>
        rows[] = {
            {"evilpelunnalabs.com", microphone, authorized, {}, false, false, false},
            {std::nullopt, microphone, authorized, {}, false, false, false},
            {lab, camera, authorized, {}, false, false, true},
            {lab, cameraAndMicrophone, authorized, {}, false, false, true},
            {lab, screen, authorized, {}, false, false, true},
            {lab, microphone, authorized, {}, true, false, true},
            {lab, microphone, denied, {}, false, true, false},
            {lab, microphone, notDetermined, true, true, false, false},
            {lab, microphone, notDetermined, false, false, false, false},
        };
    for (const auto& [host, type, status, answer, grant, alert, namesTold] : rows) {
        Page page;
        page.services.microphone.status = status;
        EXPECT_EQ(page.coordinator().allowsDeviceInformation(host), namesTold);
        std::vector<bool> grants;
        page.coordinator().requestMediaCapturePermission(
            host, type, [&](bool given) { grants.push_back(given); });
        if (answer) {
            page.services.microphone.requests.at(0)(*answer);
        }
        EXPECT_THAT(page.services.alerts.shown, IsEmpty());
        page.services.queue.advance(0);
        EXPECT_THAT(grants, ElementsAre(grant));
        EXPECT_EQ(page.services.alerts.shown.size(), alert ? 1u : 0u);
    }
}

// A page's dialog text is cut between characters, so that laying it out cannot hold the window;
// the cut message says so, the default text (which the page may get back) does not.
TEST(PageDialogs, LongTextIsCutBetweenCharacters) {
    std::string tamil = "ab";
    for (int i = 0; i < 400; ++i) {
        tamil += "த";  // three bytes
    }
    // The page's text, the message shown, the default text shown.
    const std::tuple<std::string, std::string, std::string> rows[] = {
        {"வணக்கம் 🎤", "வணக்கம் 🎤", "வணக்கம் 🎤"},
        {std::string(1024, 'a'), std::string(1024, 'a'), std::string(1024, 'a')},
        {std::string(1025, 'a'), std::string(1021, 'a') + "…", std::string(1024, 'a')},
        {tamil, tamil.substr(0, 2 + 339 * 3) + "…", tamil.substr(0, 2 + 340 * 3)},
    };
    for (const auto& [text, message, defaultText] : rows) {
        Page page;
        page.engine.delegate->runJavaScriptAlertPanel(text, [] {});
        page.engine.delegate->runJavaScriptConfirmPanel(text, [](bool) {});
        page.engine.delegate->runJavaScriptTextInputPanel(text, text, [](auto) {});
        const std::vector<AlertSpec>& shown = page.services.alerts.shown;
        ASSERT_EQ(shown.size(), 3u);
        for (const AlertSpec& alert : shown) {
            EXPECT_EQ(alert.messageText, message);
        }
        EXPECT_EQ(shown[2].textFieldValue, defaultText);
    }
}

// A seat starting over for the next learner while the page waits on its dialogs and on the
// desktop's microphone answer: each dialog is answered once, as dismissed, and nothing the
// coordinator queued or handed out runs once it is gone.
TEST(PageDialogs, StartingOverDismissesThemAndLeavesNothingBehind) {
    Page page;
    FakeEngine& engine = page.engine;
    FakeServices& services = page.services;
    std::vector<std::string> answers;
    engine.delegate->runJavaScriptConfirmPanel(
        "Leave?", [&](bool ok) { answers.emplace_back(ok ? "confirmed" : "not confirmed"); });
    engine.delegate->runJavaScriptTextInputPanel(
        "Name?", "Ravi", [&](auto text) { answers.push_back(text.value_or("null")); });
    int grants = 0;
    const auto grant = [&](bool) { ++grants; };
    engine.delegate->requestMediaCapturePermission("lab.pelunnalabs.com",
                                                   MediaCaptureType::microphone, grant);
    services.microphone.status = MicrophoneStatus::denied;
    engine.delegate->requestMediaCapturePermission("lab.pelunnalabs.com",
                                                   MediaCaptureType::microphone, grant);
    ASSERT_EQ(grants, 1);

    // The client's own alert, as the desktop's microphone prompt is, stays for the learner.
    const AlertId prompt = services.alerts.runModal({"Allow?", "", {"OK"}, {}}, [](auto&) {});
    page.view->dismissDialogs();
    EXPECT_THAT(answers, ElementsAre("not confirmed", "null"));
    EXPECT_TRUE(services.alerts.answers.at(prompt));
    // One more, raised by the page as the seat starts over, is answered only after.
    engine.delegate->runJavaScriptAlertPanel("Bye", [&] { answers.emplace_back("alert"); });
    page.view.reset();
    services.alerts.close(services.alerts.answers.size() - 1);
    services.microphone.requests.at(0)(true);
    services.queue.advance(1);
    EXPECT_EQ(grants, 1);
    // The dialogs and the prompt, not the denied microphone's alert queued before the coordinator
    // went.
    EXPECT_EQ(services.alerts.shown.size(), 4u);
    EXPECT_THAT(answers, ElementsAre("not confirmed", "null"));
}

TEST(PageRecovery, CrashesReloadTheLastPageThriceAMinuteThenWaitForTheLearner) {
    Page page;
    page.show(lesson);
    for (int death = 1; death <= 3; ++death) {
        // One death, reported by a popup first, counts once and closes every popup.
        EngineView* popup = page.popup();
        page.popup();
        page.calls();
        page.engine.delegate->webProcessDidTerminate(*popup, ProcessTermination::crashed);
        page.crash();
        // A plain request: a form the learner sent must not be sent again.
        EXPECT_THAT(page.calls(), ElementsAre("load " + lesson)) << death;
        EXPECT_EQ(page.coordinator().openPopupCount(), 0u);
        page.services.queue.advance(10);
    }
    page.crash();
    EXPECT_THAT(page.calls(), IsEmpty());
    EXPECT_EQ(page.engine.view->notice, "The lab stopped working. Press Ctrl+R to try again.");

    // Ctrl+R brings the page back, which hides the notice, and starts the budget over.
    page.pressReload();
    EXPECT_THAT(page.calls(), ElementsAre("load " + lesson + " ignoring cache"));
    page.show(lesson);
    EXPECT_EQ(page.engine.view->notice, std::nullopt);
    for (int death = 1; death <= 4; ++death) {
        page.crash();
    }
    EXPECT_EQ(page.calls().size(), 3u);
    page.services.queue.advance(60);  // deaths a minute old no longer count
    page.crash();
    EXPECT_EQ(page.calls().size(), 1u);
}

// The cache removal starts first and nothing waits for it; until a page is shown, the start
// page is what comes back.
TEST(PageRecovery, BeforeAnyPageWasShownTheStartPageIsLoadedAgain) {
    Page page;
    const std::string start = "load " + startUrl + " 60";
    EXPECT_THAT(page.calls(), ElementsAre("remove caches", "make view", start + " ignoring cache"));
    page.crash();
    EXPECT_THAT(page.calls(), ElementsAre(start));
    page.pressReload();
    EXPECT_THAT(page.calls(), ElementsAre(start + " ignoring cache"));
    EXPECT_EQ(page.services.log.lines.size(), 2u);
    page.engine.removals.at(0)();
    EXPECT_EQ(page.services.log.lines.back(), "🧹 Cache cleared");
}

// A lab that cannot be reached is told and tried again by itself, ever less often, at once when
// the network comes up, and from the start again after Ctrl+R; until the lab shows.
TEST(LabRetry, AnUnreachableLabIsTriedAgainUntilItShows) {
    Page page;
    const auto fail = [&page](LoadFailure failure = LoadFailure::unreachable) {
        page.engine.delegate->didFailProvisionalNavigation(*page.engine.view, "refused", failure);
    };
    // Seconds after a failure, and whether a try comes then.
    const auto tryComesAfter = [&page](double seconds, const std::string& load = startUrl + " 60") {
        page.calls();
        page.services.queue.advance(seconds - 0.01);
        const bool early = !page.calls().empty();
        page.services.queue.advance(0.01);
        return !early && page.calls() == Journal{"load " + load + " ignoring cache"};
    };
    fail();
    EXPECT_EQ(page.engine.view->notice, "The lab can't be reached. Trying again…");
    EXPECT_TRUE(tryComesAfter(5));
    EXPECT_EQ(page.services.log.lines.back(), "🔄 Trying the lab again: " + startUrl);
    for (const double delay : {10, 20, 40, 60, 60}) {
        fail();
        EXPECT_TRUE(tryComesAfter(delay)) << delay;
    }
    fail();
    page.engine.delegate->networkDidBecomeAvailable();
    page.engine.delegate->networkDidBecomeAvailable();
    EXPECT_EQ(page.calls().size(), 1u);
    page.services.queue.advance(600);
    EXPECT_THAT(page.calls(), IsEmpty());  // nothing was left scheduled
    fail(LoadFailure::superseded);         // another load took its place: nothing to do
    page.services.queue.advance(600);
    EXPECT_THAT(page.calls(), IsEmpty());
    page.pressReload();
    fail();
    EXPECT_TRUE(tryComesAfter(5));

    page.show(startUrl);
    EXPECT_EQ(page.engine.view->notice, std::nullopt);
    fail();  // the learner still sees the lab: no notice, no retry
    page.services.queue.advance(600);
    EXPECT_THAT(page.calls(), IsEmpty());
    EXPECT_EQ(page.engine.view->notice, std::nullopt);
    // The next outage, after a page process died, starts the schedule over.
    page.crash();
    fail();
    EXPECT_TRUE(tryComesAfter(5, startUrl));
}

// Only a view that shows nothing tells why, and only an unreachable lab is tried again.
TEST(LabRetry, UntrustedCertificatesPopupsAndQuitAreNeverRetried) {
    const auto certificate = [](Page& page, EngineView& view) {
        page.engine.delegate->didFailCertificateCheck(view, "lab.pelunnalabs.com",
                                                      {CertificateProblem::unknownAuthority});
    };
    const auto unreachable = [](Page& page, EngineView& view) {
        page.engine.delegate->didFailProvisionalNavigation(view, "refused",
                                                           LoadFailure::unreachable);
    };
    Page untrusted;
    certificate(untrusted, *untrusted.engine.view);
    EXPECT_EQ(untrusted.engine.view->notice,
              "The lab's connection is not secure, so it was not opened.");
    Page popup;
    unreachable(popup, *popup.popup());
    Page quitting;
    unreachable(quitting, *quitting.engine.view);
    quitting.view->endPageProcesses();
    unreachable(quitting, *quitting.engine.view);
    for (Page* page : {&untrusted, &popup, &quitting}) {
        page->calls();
        page->engine.delegate->networkDidBecomeAvailable();
        page->services.queue.advance(600);
        EXPECT_THAT(page->calls(), IsEmpty());
    }

    // A page whose process died and whose reload failed shows nothing: the lab is tried again.
    Page crashed;
    crashed.show(lesson);
    crashed.crash();
    unreachable(crashed, *crashed.engine.view);
    crashed.calls();
    crashed.services.queue.advance(5);
    EXPECT_THAT(crashed.calls(), ElementsAre("load " + lesson + " ignoring cache"));
}

TEST(PageRecovery, QuitEndsEveryPageProcessAndIgnoresTheirEnd) {
    Page page;
    page.show(lesson);
    EngineView* popup = page.popup();
    page.calls();
    const std::size_t lines = page.services.log.lines.size();
    page.view->endPageProcesses();
    page.engine.delegate->webProcessDidTerminate(*popup, ProcessTermination::endedByClient);
    page.engine.delegate->webProcessDidTerminate(*page.engine.view,
                                                 ProcessTermination::endedByClient);
    EXPECT_THAT(page.calls(), ElementsAre("terminate", "terminate"));
    EXPECT_EQ(page.services.log.lines.size(), lines);
}

// A hung page is ended only when the learner asked for a reload it cannot take, and never
// while one of its dialogs waits for the learner.
TEST(PageRecovery, AHungPageIsEndedOnlyRightAfterCtrlRAndWithoutADialog) {
    // Ctrl+R pressed, a dialog open, hung so long after (below zero: before) Ctrl+R, engine calls.
    const std::tuple<bool, bool, double, Journal> rows[] = {
        {true, false, 5.0, {"reload", "terminate"}},
        {true, false, 5.5, {"reload"}},
        {true, true, 1.0, {"reload"}},
        {false, false, 1.0, {}},
        {true, false, -1, {"terminate"}},
    };
    for (const auto& [pressReload, dialogOpen, hangsAfter, expected] : rows) {
        Page page;
        page.show(lesson);
        page.calls();
        if (dialogOpen) {
            page.engine.delegate->runJavaScriptAlertPanel("wait", [] {});
        }
        page.engine.view->responsive = hangsAfter > 0;
        if (pressReload) {
            page.pressReload();
        }
        if (hangsAfter > 0) {
            page.services.queue.advance(hangsAfter);
            page.engine.view->responsive = false;
            page.engine.delegate->webProcessResponsivenessDidChange(*page.engine.view, false);
        }
        EXPECT_EQ(page.calls(), expected) << hangsAfter;
    }
}

}  // namespace
}  // namespace pelunna::test
