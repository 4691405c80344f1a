// The update commands around a scripted update component: availability, the remembered update and its guards,
// the hook stopping the service and the service started again.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "updates.hpp"

namespace velarin {
namespace {

// The key is no real public key and nothing needs to listen at the address, because the scripted
// component neither decodes the one nor contacts the other. A non-empty text key and one endpoint
// are enough to count as configured.
const Json configured = {{"updater", {{"pubkey", "key"}, {"endpoints", {"https://127.0.0.1:1/latest.json"}}}}};

// Answers checks from a script; an install may run the hook, wait for the test, and fail.
class ScriptedComponent final : public UpdateComponent {
public:
    // One entry is consumed by each check that reaches a checker, so a test must queue as many as
    // it triggers: front() on an empty deque is undefined behaviour.
    std::deque<Result<std::optional<Update>>> checks;
    std::string make_failure;  // non-empty: make_checker fails with it
    bool run_hook = true;
    std::string install_failure;  // non-empty: the install fails with it (after the hook when run_hook)
    // Filled as an install begins, before the hook and the scripted failure, so failed installs
    // are recorded too.
    std::vector<Update> installs;
    // Grows by one for each checker handed out; a call refused earlier, or failed through
    // make_failure, leaves no entry.
    std::vector<std::chrono::milliseconds> check_limits;

    // while held, an install waits (after the hook) until released
    void hold() { held_ = true; }
    // The flag changes under the lock and the notification follows, so an install waiting in
    // download_and_install wakes, finds held_ false and goes on.
    void release() {
        {
            std::lock_guard guard(lock_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Returns once an install has passed its hook. The predicate is tested before sleeping, so an
    // install that got there first is not missed. waiting_ is never reset, so this distinguishes
    // just the first install of a component.
    void wait_until_installing() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return waiting_; });
    }

    Result<std::unique_ptr<UpdateChecker>> make_checker(const Json& section, UpdateSettings settings) override {
        EXPECT_EQ(section, configured["updater"]);
        if (!make_failure.empty()) return fail(make_failure);
        // Must be read before the next statement moves settings into the checker, which keeps them
        // for the before_install hook.
        check_limits.push_back(settings.check_limit);
        return std::unique_ptr<UpdateChecker>(std::make_unique<Checker>(*this, std::move(settings)));
    }

private:
    struct Checker final : UpdateChecker {
        Checker(ScriptedComponent& owner, UpdateSettings settings) : owner(owner), settings(std::move(settings)) {}
        // Copies the front entry before popping it, since the pop destroys the element.
        Result<std::optional<Update>> check() override {
            auto next = owner.checks.front();
            owner.checks.pop_front();
            return next;
        }
        // The order is the script: record, run the hook, wait while held, then fail or succeed.
        // The hook is called without lock_ held, and a test that sees waiting_ therefore knows the
        // hook has returned.
        Result<void> download_and_install(const Update& update) override {
            owner.installs.push_back(update);
            if (owner.run_hook) settings.before_install();
            {
                std::unique_lock guard(owner.lock_);
                owner.waiting_ = true;
                owner.changed_.notify_all();
                // Passes straight through when nothing is held. Both sides share one condition
                // variable, the test waiting for waiting_ and the install for held_ to fall, and
                // each rechecks its own predicate.
                owner.changed_.wait(guard, [&] { return !owner.held_; });
            }
            if (!owner.install_failure.empty()) return fail(owner.install_failure);
            return {};
        }
        ScriptedComponent& owner;
        UpdateSettings settings;
    };

    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    bool waiting_ = false;
};

// Sets the version alone; other fields keep their defaults.
Update update(const std::string& version) {
    Update found;
    found.version = version;
    return found;
}

class UpdateCommandsTest : public ::testing::Test {
protected:
    // Each call builds a new bundle around the same state_, component_ and events_, which is how
    // an install finds what an earlier check remembered.
    UpdateServices services(const Json& components = configured) {
        return UpdateServices{components,
                              "0.1.1",
                              state_,
                              &component_,
                              ServiceControl{[this] { events_.push_back("stop"); },
                                             [this] {
                                                 // the update-state lock is free when the service starts again
                                                 EXPECT_TRUE(state_.lock.try_lock());
                                                 // Gives back the lock that try_lock just took, so
                                                 // later calls can use the state.
                                                 state_.lock.unlock();
                                                 events_.push_back("start");
                                             }},
                              UpdateLimits{}};
    }
    Result<Json> check(const std::string& caller = "main") { return check_update(services(), caller); }
    Result<Json> install(const std::string& version, const std::string& caller = "main") {
        return install_update(services(), caller, version);
    }
    // An unexpected success is recorded as a test failure and yields an empty text, so error() is
    // never read from a result that has none.
    static std::string refusal(const Result<Json>& result) {
        EXPECT_FALSE(result.ok());
        return result.ok() ? std::string() : result.error();
    }

    UpdateState state_;
    ScriptedComponent component_;
    std::vector<std::string> events_;
};

TEST_F(UpdateCommandsTest, UnavailableWithoutAUsableSectionOrOutsideTheMainWindow) {
    // In turn: no section, an empty key, a key that is not text, and no endpoint.
    const Json sections[] = {Json::object(),
                             {{"updater", {{"pubkey", ""}, {"endpoints", {"https://h/l"}}}}},
                             {{"updater", {{"pubkey", 5}, {"endpoints", {"https://h/l"}}}}},
                             {{"updater", {{"pubkey", "k"}, {"endpoints", Json::array()}}}}};
    for (const auto& components : sections) {
        EXPECT_EQ(update_version(components, "0.1.1", "main"), Json(nullptr)) << components;
        EXPECT_EQ(refusal(check_update(services(components), "main")), updates_unavailable_text) << components;
        EXPECT_EQ(refusal(install_update(services(components), "main", "0.2.0")), updates_unavailable_text);
    }
    EXPECT_EQ(update_version(configured, "0.1.1", "main"), Json("0.1.1"));
    EXPECT_EQ(update_version(configured, "0.1.1", "overlay-7"), Json(nullptr));
    EXPECT_EQ(refusal(check("overlay-7")), updates_unavailable_text);
    // configured, but no component was registered for it
    UpdateServices without = services();
    // The section is still usable here, so the refusal comes from the null component alone.
    without.component = nullptr;
    EXPECT_EQ(refusal(check_update(without, "main")), updates_unavailable_text);
    // None of the refusals above got as far as making a checker.
    EXPECT_TRUE(component_.check_limits.empty());
}

TEST_F(UpdateCommandsTest, CheckRemembersWhatItFoundUntilALaterCheckReplacesIt) {
    // The middle entry is a successful check that found nothing, which differs from a failed
    // check.
    component_.checks = {std::optional(update("0.3.0")), std::optional<Update>(), std::optional(update("0.2.0"))};
    EXPECT_EQ(check().value(), Json("0.3.0"));
    EXPECT_EQ(component_.check_limits.back(), std::chrono::seconds(15));
    // nothing found: the earlier update is forgotten
    EXPECT_EQ(check().value(), Json(nullptr));
    // 0.3.0 was found once, but the empty check cleared it, so the answer is to check first rather
    // than to check again.
    EXPECT_EQ(refusal(install("0.3.0")), check_first_text);
    EXPECT_EQ(check().value(), Json("0.2.0"));
    EXPECT_EQ(install("0.2.0").value(), Json(nullptr));
    ASSERT_EQ(component_.installs.size(), 1u);
    EXPECT_EQ(component_.installs[0].version, "0.2.0");
    EXPECT_EQ(component_.installs[0].download_limit, std::chrono::seconds(600));
}

TEST_F(UpdateCommandsTest, FailedCheckOrUnusableSectionLeavesTheStateAlone) {
    component_.checks = {std::optional(update("0.3.0")), fail("Le serveur des mises à jour n'a pas répondu à temps.")};
    EXPECT_EQ(check().value(), Json("0.3.0"));
    EXPECT_EQ(refusal(check()), "Le serveur des mises à jour n'a pas répondu à temps.");
    // Fails before a checker exists, so the third check needs no queued entry.
    component_.make_failure = "La clé publique des mises à jour est invalide.";
    EXPECT_EQ(refusal(check()), "La clé publique des mises à jour est invalide.");
    // 0.3.0 outlives both failures, unlike the check that succeeds with nothing. The assertion
    // stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(state_.pending.has_value());
    EXPECT_EQ(state_.pending->version, "0.3.0");
}

TEST_F(UpdateCommandsTest, InstallOfAnotherVersionDropsTheUpdate) {
    component_.checks = {std::optional(update("1.3.0"))};
    EXPECT_EQ(check().value(), Json("1.3.0"));
    EXPECT_EQ(refusal(install("1.2.0")), check_again_text);
    // The mismatch with 1.2.0 already dropped the pending 1.3.0, so even the right version is now
    // refused.
    EXPECT_EQ(refusal(install("1.3.0")), check_first_text);
    // compared byte for byte
    component_.checks = {std::optional(update("1.3.0"))};
    EXPECT_EQ(check().value(), Json("1.3.0"));
    EXPECT_EQ(refusal(install("1.3.0 ")), check_again_text);
    EXPECT_TRUE(component_.installs.empty());
    EXPECT_TRUE(events_.empty());
}

TEST_F(UpdateCommandsTest, FailureBeforeTheHookLeavesTheServiceAlone) {
    component_.checks = {std::optional(update("0.2.0"))};
    // Stands for a failure that comes before the hook, such as a download that does not verify.
    component_.run_hook = false;
    component_.install_failure = "Le fichier téléchargé n'est pas la mise à jour signée : rien n'a été installé.";
    EXPECT_EQ(check().value(), Json("0.2.0"));
    EXPECT_EQ(refusal(install("0.2.0")), component_.install_failure);
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(state_.installing);
    // A failed install uses up the remembered update, so another attempt needs a new check.
    EXPECT_FALSE(state_.pending.has_value());
}

TEST_F(UpdateCommandsTest, FailureAfterTheHookStartsTheServiceAgain) {
    component_.checks = {std::optional(update("0.2.0"))};
    component_.install_failure = "Impossible de lancer l'installateur de la mise à jour.";
    EXPECT_EQ(check().value(), Json("0.2.0"));
    EXPECT_EQ(refusal(install("0.2.0")), component_.install_failure);
    // The hook stopped the service before the failure, so the failed install has to start it
    // again, in that order.
    EXPECT_EQ(events_, (std::vector<std::string>{"stop", "start"}));
    EXPECT_FALSE(state_.installing);
    EXPECT_FALSE(state_.service_stopped);
}

TEST_F(UpdateCommandsTest, SuccessfulInstallLeavesTheServiceToTheNewVersion) {
    component_.checks = {std::optional(update("0.2.0"))};
    EXPECT_EQ(check().value(), Json("0.2.0"));
    EXPECT_EQ(install("0.2.0").value(), Json(nullptr));
    EXPECT_EQ(events_, (std::vector<std::string>{"stop"}));
    // The flag is cleared although no start was recorded: after a success, starting the service is
    // left to the new version.
    EXPECT_FALSE(state_.service_stopped);
}

TEST_F(UpdateCommandsTest, ChecksAndInstallsWhileAnInstallRunsAreRefused) {
    // Two entries, because the check made during the install still reaches the checker before it
    // is refused.
    component_.checks = {std::optional(update("0.2.0")), std::optional(update("0.2.0"))};
    EXPECT_EQ(check().value(), Json("0.2.0"));
    component_.hold();
    // Runs on its own thread because the held install blocks. The future's destructor also waits
    // for it, so nothing may leave the test before release(); hence EXPECT and not ASSERT in
    // between.
    auto running = std::async(std::launch::async, [&] { return install("0.2.0"); });
    component_.wait_until_installing();

    EXPECT_TRUE(state_.installing);
    EXPECT_TRUE(state_.service_stopped);
    EXPECT_EQ(refusal(check()), install_running_text);
    EXPECT_FALSE(state_.pending.has_value());  // what that check found was dropped
    // The running install took the pending update and the refused check stored none, so the
    // missing update decides the text, not the running install.
    EXPECT_EQ(refusal(install("0.2.0")), check_first_text);

    component_.release();
    EXPECT_EQ(running.get().value(), Json(nullptr));
    EXPECT_EQ(component_.installs.size(), 1u);
    EXPECT_FALSE(state_.installing);
}

}  // namespace
}  // namespace velarin
