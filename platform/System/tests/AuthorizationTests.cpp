// Authorization: the scripted prompt's answers, and what is refused without one.
#include "platform/System/Authorization.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform::system;

namespace {

// Runs each test as an ordinary user, since user 0 is granted rights without being asked. The
// prompt and the real user are static state of Authorization, so TearDown clears both before
// another test can meet them.
class ScriptedPrompt : public ::testing::Test {
protected:
    void SetUp() override { Authorization::setRealUser(501); }
    void TearDown() override
    {
        Authorization::setPrompt(nullptr);
        Authorization::setRealUser(std::nullopt);
    }

    // Interaction is allowed unless a test passes other flags, which replace the default rather
    // than add to it.
    AuthorizationRequest adminRequest(uint32_t flags = kAuthorizationFlagInteractionAllowed) const
    {
        return AuthorizationRequest {{kAuthorizationRightAdmin}, "Orbit is trying to install it.", flags};
    }
};

TEST_F(ScriptedPrompt, AnswersBecomeStatusesAndOnlySuccessGrantsTheRights)
{
    for (AuthorizationStatus answer : {kAuthorizationSuccess, kAuthorizationCanceled, kAuthorizationDenied}) {
        SCOPED_TRACE(answer);
        // Stays empty if the prompt is never called, so the comparison below also proves that it
        // was.
        std::optional<std::string> shown;
        // The prompt refers to locals of this round. The next round installs its own before
        // calling create, and TearDown removes the last.
        Authorization::setPrompt([&](const AuthorizationRequest& request) {
            shown = request.prompt;
            return answer;
        });
        std::optional<Authorization> authorization;
        EXPECT_EQ(Authorization::create(adminRequest(), authorization), answer);
        EXPECT_EQ(shown, "Orbit is trying to install it.");
        EXPECT_EQ(authorization.has_value(), answer == kAuthorizationSuccess);
        // A granted authorization holds only the rights asked for, and free() withdraws them while
        // the object itself lives on.
        if (authorization) {
            EXPECT_TRUE(authorization->grants(kAuthorizationRightAdmin));
            EXPECT_FALSE(authorization->grants("system.other"));
            authorization->free();
            EXPECT_FALSE(authorization->grants(kAuthorizationRightAdmin));
        }
    }
}

TEST_F(ScriptedPrompt, WithoutAPromptOrLeaveToInteractNothingIsGranted)
{
    std::optional<Authorization> authorization;
    // Here interaction is allowed but no prompt is set. Below it is the other way round: a prompt
    // that would say yes, but no leave to use it. Both give the same status.
    EXPECT_EQ(Authorization::create(adminRequest(), authorization), kAuthorizationInteractionNotAllowed);
    bool asked = false;
    Authorization::setPrompt([&](const AuthorizationRequest&) {
        asked = true;
        return kAuthorizationSuccess;
    });
    EXPECT_EQ(Authorization::create(adminRequest(kAuthorizationFlagExtendRights), authorization), kAuthorizationInteractionNotAllowed);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(authorization);
}

TEST(Authorization, RootIsGrantedWithoutAPrompt)
{
    // There is no fixture here, so this test sets the real user itself and undoes both settings at
    // its end. The prompt would answer "canceled" and the flags allow no interaction, so success
    // can come only from being root.
    Authorization::setRealUser(0);
    Authorization::setPrompt([](const AuthorizationRequest&) { return kAuthorizationCanceled; });
    std::optional<Authorization> authorization;
    EXPECT_EQ(Authorization::create(AuthorizationRequest {{kAuthorizationRightAdmin}, std::nullopt, 0}, authorization), kAuthorizationSuccess);
    EXPECT_TRUE(authorization && authorization->grants(kAuthorizationRightAdmin));
    Authorization::setPrompt(nullptr);
    Authorization::setRealUser(std::nullopt);
}

} // namespace
