#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "web/AllowedHost.hpp"
#include "web/Coordinator.hpp"

namespace pelunna::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The domain and its subdomains pass, with a dot before the domain; look-alikes do not.
TEST(AllowedHost, TheDotBoundaryDecides) {
    const std::pair<const char*, bool> rows[] = {
        {"pelunnalabs.com", true},
        {"lab.pelunnalabs.com", true},
        {"a.b.lab.pelunnalabs.com", true},
        {"xn--80ak6aa92e.pelunnalabs.com", true},
        {"evilpelunnalabs.com", false},
        {"pelunnalabs.com.evil.test", false},
        {"pelunnalabs.co", false},
        {"lab.pelunnalabs.com.", false},
        {".pelunnalabs.com", false},
        {"PELUNNALABS.COM", false},
        {"lab.Pelunnalabs.com", false},
        {"com", false},
        {"", false},
    };
    for (const auto& [host, allowed] : rows) {
        EXPECT_EQ(web::isAllowedHost(host, "pelunnalabs.com"), allowed) << host;
    }
    EXPECT_FALSE(web::isAllowedHost("lab.", ""));
}

struct Web {
    FakeServices services;
    web::Coordinator coordinator{services.web(), "pelunnalabs.com", "https://pelunnalabs.com/"};
    Journal journal;
    FakeEngineView page{journal};
};

// The host the engine's parser finds is judged, wherever the domain shows elsewhere in the text;
// an address without a host is cancelled without a line.
TEST(NavigationPolicy, OnlyHostsOfTheServiceAreAllowed) {
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"https://pelunnalabs.com/", "pelunnalabs.com", true},
        {"https://lab.pelunnalabs.com:8443/x", "lab.pelunnalabs.com", true},
        {"wss://media.lab.pelunnalabs.com/a?b=c", "media.lab.pelunnalabs.com", true},
        {"https://evilpelunnalabs.com/", "evilpelunnalabs.com", false},
        {"https://pelunnalabs.com@evil.test/", "evil.test", false},
        {"https://lab.pelunnalabs.com:443@evil.test/", "evil.test", false},
        {"https://evil.test/lab.pelunnalabs.com", "evil.test", false},
        {"https://evil.test/?next=https://lab.pelunnalabs.com/", "evil.test", false},
        {"https://evil.test/#lab.pelunnalabs.com", "evil.test", false},
        {"https://[::1]:8080/", "::1", false},
        {"http://2130706433/", "2130706433", false},
        {"https://lab.pelunnalabs.com%2eevil.test/", "lab.pelunnalabs.com.evil.test", false},
        {"about:blank", nullptr, false},
        {"data:text/html,<p>x</p>", nullptr, false},
        {"javascript:alert(1)", nullptr, false},
        {"blob:https://lab.pelunnalabs.com/0b6e", nullptr, false},
        {"file:///etc/passwd", nullptr, false},
        {"not a url", nullptr, false},
    };
    for (const auto& [url, host, allowed] : rows) {
        Web web;
        const auto policy = web.coordinator.decidePolicyForNavigationAction({parseUrl(url), true});
        EXPECT_EQ(policy, allowed ? NavigationPolicy::allow : NavigationPolicy::cancel) << url;
        const auto& lines = web.services.log.lines;
        if (host == nullptr) {
            EXPECT_THAT(lines, IsEmpty()) << url;
            continue;
        }
        EXPECT_EQ(lines.front(), std::string("Navigation to: ") + url);
        EXPECT_EQ(lines.back(),
                  (allowed ? "✅ Allowing navigation to: " : "❌ Blocking navigation to: ") +
                      std::string(host));
    }
    Web web;
    web.coordinator.decidePolicyForNavigationAction({parseUrl("https://pelunnalabs.com/#/u/2")});
    EXPECT_EQ(web.services.log.lines.at(1), "📍 Current hash: #/u/2");
}

// A service popup is laid over its opener; a foreign one is judged once more in its opener,
// unless the engine judged it as a navigation already; one without a host opens nothing.
TEST(Popups, OnlyServicePopupsOpenAndEachClosesOnItsOwnRequest) {
    Web web;
    const auto open = [&web](const char* url, bool hasTargetFrame = false) {
        return web.coordinator.createWebView(web.page, {parseUrl(url), hasTargetFrame});
    };
    EngineView* first = open("https://lab.pelunnalabs.com/a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(open("https://evil.test/x"), nullptr);
    EXPECT_EQ(open("https://evil.test/y", true), nullptr);
    EXPECT_EQ(open("about:blank"), nullptr);
    EXPECT_THAT(web.journal, ElementsAre("make popup", "load https://evil.test/x"));

    EngineView* second = open("https://lab.pelunnalabs.com/b");
    web.coordinator.webViewDidClose(web.page);
    EXPECT_EQ(web.coordinator.openPopupCount(), 2u);
    web.coordinator.webViewDidClose(*first);
    EXPECT_EQ(web.coordinator.openPopupCount(), 1u);
    web.coordinator.webViewDidClose(*second);
    EXPECT_EQ(web.coordinator.openPopupCount(), 0u);
}

// The learner consented to the microphone only, for the service only. A refusal the desktop
// keeps is explained in an alert, shown once the engine holds the denial.
TEST(MediaCapture, OnlyTheServicesMicrophoneIsGrantedAndOnlyAsTheDesktopDecides) {
    using enum MicrophoneStatus;
    using enum MediaCaptureType;
    // The origin, what it asks for, the desktop's status, the learner's answer to a prompt,
    // the grant, whether an alert explains it, the last line.
    using Row = std::tuple<std::optional<std::string>, MediaCaptureType, MicrophoneStatus,
                           std::optional<bool>, bool, bool, std::string>;
    const std::string lab = "lab.pelunnalabs.com";
    const std::string cameraLine = "❌ Camera capture is not permitted, denying WebKit";
    const Row rows[] = {
        {"evilpelunnalabs.com",
         microphone,
         authorized,
         {},
         false,
         false,
         "❌ Denying media capture for: evilpelunnalabs.com"},
        {std::nullopt, microphone, authorized, {}, false, false, "❌ Denying media capture for: "},
        {lab, camera, authorized, {}, false, false, cameraLine},
        {lab, cameraAndMicrophone, authorized, {}, false, false, cameraLine},
        {lab,
         screen,
         authorized,
         {},
         false,
         false,
         "❌ Screen capture is not permitted, denying WebKit"},
        {lab, microphone, authorized, {}, true, false, "✅ OS mic authorized, granting to WebKit"},
        {lab, microphone, denied, {}, false, true, "❌ OS mic denied/restricted, denying WebKit"},
        {lab,
         microphone,
         restricted,
         {},
         false,
         true,
         "❌ OS mic denied/restricted, denying WebKit"},
        {lab, microphone, notDetermined, true, true, false,
         "✅ OS mic just authorized, granting to WebKit"},
        {lab, microphone, notDetermined, false, false, false, "❌ OS mic denied by user"},
    };
    for (const auto& [host, type, status, userAnswer, grant, alert, lastLine] : rows) {
        FakeServices services;
        services.microphone.status = status;
        web::Coordinator coordinator(services.web(), "pelunnalabs.com", "https://" + lab);
        std::vector<bool> answers;
        coordinator.requestMediaCapturePermission(host, type,
                                                  [&](bool given) { answers.push_back(given); });
        if (userAnswer) {
            services.microphone.requests.at(0)(*userAnswer);
        }
        EXPECT_THAT(services.alerts.shown, IsEmpty());
        services.queue.advance(0);
        EXPECT_THAT(answers, ElementsAre(grant));
        EXPECT_EQ(services.alerts.shown.size(), alert ? 1u : 0u);
        EXPECT_EQ(services.log.lines.back(), lastLine);
        EXPECT_EQ(services.microphone.requests.size(), userAnswer ? 1u : 0u);
    }
}

TEST(MediaCapture, DeviceNamesAreToldOnlyToTheServiceOnceTheMicrophoneIsAuthorized) {
    FakeServices services;
    web::Coordinator coordinator(services.web(), "pelunnalabs.com", "https://pelunnalabs.com");
    EXPECT_FALSE(coordinator.allowsDeviceInformation("lab.pelunnalabs.com"));
    services.microphone.status = MicrophoneStatus::authorized;
    EXPECT_TRUE(coordinator.allowsDeviceInformation("lab.pelunnalabs.com"));
    EXPECT_FALSE(coordinator.allowsDeviceInformation("evilpelunnalabs.com"));
    EXPECT_FALSE(coordinator.allowsDeviceInformation(std::nullopt));
}

}  // namespace
}  // namespace pelunna::test
