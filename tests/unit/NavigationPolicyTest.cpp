#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "ports/Url.hpp"
#include "web/AllowedHost.hpp"
#include "web/Coordinator.hpp"

namespace pelunna::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using web::isAllowedHost;

TEST(AllowedHost, TheDomainAndItsSubdomainsPass) {
    for (const char* host : {"pelunnalabs.com", "lab.pelunnalabs.com", "a.b.lab.pelunnalabs.com",
                             "xn--80ak6aa92e.pelunnalabs.com"}) {
        EXPECT_TRUE(isAllowedHost(host, "pelunnalabs.com")) << host;
    }
}

TEST(AllowedHost, LookAlikesFail) {
    for (const char* host : {"evilpelunnalabs.com", "pelunnalabs.com.evil.test", "pelunnalabs.co",
                             "lab.pelunnalabs.com.", ".pelunnalabs.com", "PELUNNALABS.COM",
                             "lab.Pelunnalabs.com", "com", "", "xpelunnalabs.com"}) {
        EXPECT_FALSE(isAllowedHost(host, "pelunnalabs.com")) << host;
    }
    EXPECT_FALSE(isAllowedHost("pelunnalabs.com", ""));
}

class NavigationDecision : public testing::Test {
protected:
    NavigationPolicy decide(const std::string& text, bool hasTargetFrame = true) {
        return coordinator.decidePolicyForNavigationAction({parseUrl(text), hasTargetFrame});
    }

    FakeServices services;
    RecordingLog& log = services.log;
    FakeAlerts& alerts = services.alerts;
    web::Coordinator coordinator{services.web(), "pelunnalabs.com", "https://lab.pelunnalabs.com/"};
};

TEST_F(NavigationDecision, TheStartPageIsAllowedWithItsLines) {
    const std::string start = "https://lab.pelunnalabs.com/pelunna_zov31d_labs/login/index.html";
    EXPECT_EQ(decide(start), NavigationPolicy::allow);
    EXPECT_THAT(log.lines, ElementsAre("Navigation to: " + start,
                                       "✅ Allowing navigation to: lab.pelunnalabs.com"));
}

TEST_F(NavigationDecision, AnyPortAndAnySubdomainOfTheServiceAreAllowed) {
    for (const char* url :
         {"https://pelunnalabs.com/", "https://lab.pelunnalabs.com:8443/x",
          "http://media.lab.pelunnalabs.com/a?b=c", "wss://lab.pelunnalabs.com/ws"}) {
        EXPECT_EQ(decide(url), NavigationPolicy::allow) << url;
    }
}

TEST_F(NavigationDecision, HostileAddressesAreBlockedAndLogged) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://evilpelunnalabs.com/", "evilpelunnalabs.com"},
        {"https://pelunnalabs.com.evil.test/", "pelunnalabs.com.evil.test"},
        {"https://pelunnalabs.co/", "pelunnalabs.co"},
        {"https://pelunnalabs.com@evil.test/", "evil.test"},
        {"https://lab.pelunnalabs.com:443@evil.test/", "evil.test"},
        {"https://evil.test/lab.pelunnalabs.com", "evil.test"},
        {"https://evil.test/?next=https://lab.pelunnalabs.com/", "evil.test"},
        {"https://evil.test/#lab.pelunnalabs.com", "evil.test"},
        {"https://lab.pelunnalabs.com./", "lab.pelunnalabs.com."},
        {"https://LAB.PELUNNALABS.COM/", "LAB.PELUNNALABS.COM"},
        {"https://[::1]:8080/", "::1"},
        {"http://127.0.0.1/", "127.0.0.1"},
        {"http://2130706433/", "2130706433"},
        {"https://xn--pelunnalabs-9za.com/", "xn--pelunnalabs-9za.com"},
        // The parser decodes an escaped dot in a host; the decoded host is what is judged.
        {"https://lab.pelunnalabs.com%2eevil.test/", "lab.pelunnalabs.com.evil.test"},
    };
    for (const auto& [url, host] : cases) {
        log.lines.clear();
        EXPECT_EQ(decide(url), NavigationPolicy::cancel) << url;
        EXPECT_EQ(log.lines.front(), std::string("Navigation to: ") + url);
        EXPECT_EQ(log.lines.back(), std::string("❌ Blocking navigation to: ") + host) << url;
    }
}

TEST_F(NavigationDecision, AddressesWithoutAHostAreCancelledSilently) {
    for (const char* url : {"about:blank", "data:text/html,<p>x</p>", "javascript:alert(1)",
                            "blob:https://lab.pelunnalabs.com/0b6e", "file:///etc/passwd",
                            "mailto:teacher@pelunnalabs.com", "not a url", ""}) {
        EXPECT_EQ(decide(url), NavigationPolicy::cancel) << url;
    }
    EXPECT_EQ(coordinator.decidePolicyForNavigationAction({std::nullopt, true}),
              NavigationPolicy::cancel);
    EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(NavigationDecision, AFragmentIsLoggedBetweenTheNavigationAndTheVerdict) {
    decide("https://lab.pelunnalabs.com/app#/unit/2");
    decide("https://evil.test/#");
    EXPECT_THAT(log.lines, ElementsAre("Navigation to: https://lab.pelunnalabs.com/app#/unit/2",
                                       "📍 Current hash: #/unit/2",
                                       "✅ Allowing navigation to: lab.pelunnalabs.com",
                                       "Navigation to: https://evil.test/#", "📍 Current hash: #",
                                       "❌ Blocking navigation to: evil.test"));
}

class Popups : public NavigationDecision {
protected:
    EngineView* open(const std::string& url, bool hasTargetFrame = false) {
        return coordinator.createWebView(page, {parseUrl(url), hasTargetFrame});
    }

    Journal journal;
    FakeEngineView page{journal};
};

TEST_F(Popups, AServicePopupIsLaidOverItsOpener) {
    EngineView* popup = open("https://lab.pelunnalabs.com/player");
    ASSERT_NE(popup, nullptr);
    EXPECT_THAT(page.popups, ElementsAre(popup));
    EXPECT_THAT(log.lines, ElementsAre("✅ Allowing popup for: lab.pelunnalabs.com"));
    EXPECT_EQ(coordinator.openPopupCount(), 1u);
}

TEST_F(Popups, AForeignPopupIsJudgedAgainInItsOpener) {
    EXPECT_EQ(open("https://evil.test/x"), nullptr);
    EXPECT_THAT(journal, ElementsAre("load https://evil.test/x"));
    EXPECT_THAT(log.lines, IsEmpty());
    // With a target frame the engine has already judged it as a navigation.
    EXPECT_EQ(open("https://evil.test/y", true), nullptr);
    EXPECT_THAT(journal, ElementsAre("load https://evil.test/x"));
}

TEST_F(Popups, APopupWithoutAnAddressOpensNothingAndLeavesThePage) {
    EXPECT_EQ(open("about:blank"), nullptr);
    EXPECT_EQ(coordinator.createWebView(page, {std::nullopt, false}), nullptr);
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(Popups, EachPopupClosesOnItsOwnRequestOnly) {
    EngineView* first = open("https://lab.pelunnalabs.com/a");
    EngineView* second = open("https://lab.pelunnalabs.com/b");

    coordinator.webViewDidClose(page);  // the main page closing its window
    EXPECT_EQ(coordinator.openPopupCount(), 2u);
    coordinator.webViewDidClose(*first);
    EXPECT_EQ(coordinator.openPopupCount(), 1u);
    coordinator.webViewDidClose(*second);
    EXPECT_EQ(coordinator.openPopupCount(), 0u);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "✅ Popup closed"), 2);
}

TEST_F(Popups, LoadOutcomesAreLoggedForEveryView) {
    page.shownUrl = "https://lab.pelunnalabs.com/home";
    coordinator.didFinishNavigation(page);
    page.shownUrl.reset();
    coordinator.didFinishNavigation(page);
    coordinator.didFailNavigation("Load request cancelled");
    coordinator.didFailProvisionalNavigation("Could not connect: Connection refused");
    EXPECT_THAT(
        log.lines,
        ElementsAre("✅ Page loaded successfully: https://lab.pelunnalabs.com/home",
                    "✅ Page loaded successfully: unknown",
                    "❌ Navigation failed: Load request cancelled",
                    "❌ Provisional navigation failed: Could not connect: Connection refused"));
}

class PageDialogs : public NavigationDecision {};

TEST_F(PageDialogs, AnAlertAnswersOnceItIsDismissed) {
    int answered = 0;
    coordinator.runJavaScriptAlertPanel("", [&] { ++answered; });
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "");
    EXPECT_THAT(alerts.shown[0].buttons, ElementsAre("OK"));
    EXPECT_FALSE(alerts.shown[0].textFieldValue.has_value());
    EXPECT_EQ(answered, 0);
    alerts.answer(0, AlertResponse::firstButton);
    EXPECT_EQ(answered, 1);
}

TEST_F(PageDialogs, AConfirmIsTrueOnlyForOk) {
    std::vector<bool> answers;
    for (int i = 0; i < 3; ++i) {
        coordinator.runJavaScriptConfirmPanel("Leave the exercise?",
                                              [&](bool ok) { answers.push_back(ok); });
    }
    EXPECT_THAT(alerts.shown[0].buttons, ElementsAre("OK", "Cancel"));
    EXPECT_EQ(alerts.shown[0].messageText, "Leave the exercise?");
    alerts.answer(0, AlertResponse::firstButton);
    alerts.answer(1, AlertResponse::firstButton + 1);
    alerts.answer(2, -4);  // closed by the window manager
    EXPECT_THAT(answers, ElementsAre(true, false, false));
}

TEST_F(PageDialogs, APromptGivesTheFieldOnOkAndNullOtherwise) {
    std::vector<std::optional<std::string>> answers;
    const auto record = [&](std::optional<std::string> text) {
        answers.push_back(std::move(text));
    };
    coordinator.runJavaScriptTextInputPanel("Your name?", "abc", record);
    coordinator.runJavaScriptTextInputPanel("Your name?", "abc", record);
    coordinator.runJavaScriptTextInputPanel("Your name?", std::nullopt, record);

    EXPECT_EQ(alerts.shown[0].textFieldValue, "abc");
    EXPECT_EQ(alerts.shown[2].textFieldValue, "");
    EXPECT_THAT(alerts.shown[0].buttons, ElementsAre("OK", "Cancel"));
    alerts.answer(0, AlertResponse::firstButton, "abc");
    alerts.answer(1, AlertResponse::firstButton + 1, "typed anyway");
    alerts.answer(2, AlertResponse::firstButton, "");
    EXPECT_THAT(answers, ElementsAre(std::optional<std::string>("abc"), std::nullopt,
                                     std::optional<std::string>("")));
}

}  // namespace
}  // namespace pelunna::test
