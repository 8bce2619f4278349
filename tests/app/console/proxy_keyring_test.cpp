// Which proxy questions the operator's credentials answer: one table of sessions, each a
// sequence of pairs given and questions asked.
#include "app/console/proxy_keyring.h"

#include <gtest/gtest.h>

#include <vector>

namespace kesmora {
namespace {

// One step of a keyring session. When `request` is null, the step stores the pair (`login`, "pw")
// for `proxy`. Otherwise it asks the keyring to answer `request` through `proxy`, and `login` is
// the user expected back, or null when no answer is expected.
struct Step {
    const char* proxy;
    const char* request; // nullptr: the operator gives `login` for the proxy
    const char* login;   // the user name given, or the one expected (nullptr: none)
};

// The steps run in order on one keyring, so each expectation depends on every earlier step of the
// same case.
struct KeyringCase {
    const char* name;
    std::vector<Step> steps;
};

// The table covers several rules. The last pair kept for a proxy answers it. The same request
// asked twice in a row is refused, and the pair is dropped, so a different request then gets
// nothing too. A newly kept pair restores answers.
TEST(ProxyKeyringTest, AnswersFromMemoryUntilRefused) {
    const char* a = "http://192.0.2.10/a";
    const char* b = "http://192.0.2.10/b";
    const KeyringCase cases[] = {
        {"nothing given: no answer", {{"p", a, nullptr}}},
        {"a pair answers its proxy's requests",
         {{"p", nullptr, "alice"}, {"p", a, "alice"}, {"p", b, "alice"}}},
        {"another proxy gets nothing", {{"p", nullptr, "alice"}, {"q", a, nullptr}}},
        {"the same request asked again: refused and forgotten",
         {{"p", nullptr, "alice"}, {"p", a, "alice"}, {"p", a, nullptr}, {"p", b, nullptr}}},
        {"a new pair answers the refused request",
         {{"p", nullptr, "alice"},
          {"p", a, "alice"},
          {"p", a, nullptr},
          {"p", nullptr, "bob"},
          {"p", a, "bob"}}},
        {"a new pair replaces the old one",
         {{"p", nullptr, "alice"}, {"p", nullptr, "bob"}, {"p", a, "bob"}}},
        {"a refusal of one proxy keeps the other's pair",
         {{"p", nullptr, "alice"},
          {"q", nullptr, "carol"},
          {"p", a, "alice"},
          {"p", a, nullptr},
          {"q", a, "carol"}}},
    };
    for (const KeyringCase& c : cases) {
        // A fresh keyring for each case, so pairs and refusals never carry over from one session
        // to the next.
        ProxyKeyring keyring;
        int n = 0;
        for (const Step& step : c.steps) {
            // n counts from 1 and goes into every failure message to name the step.
            ++n;
            const QString proxy = QString::fromUtf8(step.proxy);
            if (step.request == nullptr) {
                keyring.Keep(proxy, {QString::fromUtf8(step.login), QStringLiteral("pw")});
                continue;
            }
            const auto answer = keyring.Answer(proxy, QUrl(QString::fromUtf8(step.request)));
            if (step.login == nullptr) {
                EXPECT_FALSE(answer.has_value()) << c.name << ", step " << n;
            } else {
                // ASSERT rather than EXPECT because the next lines dereference the answer; a
                // failure here ends the whole test, not only this case.
                ASSERT_TRUE(answer.has_value()) << c.name << ", step " << n;
                EXPECT_EQ(answer->user.toStdString(), step.login) << c.name << ", step " << n;
                EXPECT_EQ(answer->password.toStdString(), "pw") << c.name << ", step " << n;
            }
        }
    }
}

} // namespace
} // namespace kesmora
