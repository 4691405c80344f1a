/*
 * Serves the update commands on top of the update component. A check stores the update it found as
 * pending in the shared state, and an install takes it from there, so a check must come first. The
 * lock guards that state for short moments and is not held during network work or installation;
 * the installing flag covers that time instead.
 */
#include "updates.hpp"

#include "config.hpp"

namespace velarin {

namespace {

Result<std::unique_ptr<UpdateChecker>> make_checker(const UpdateServices& services) {
    UpdateSettings settings;
    settings.check_limit = services.limits.check;
    // Captures services by reference, which holds because the checker lives no longer than the
    // command that made it.
    settings.before_install = [&services] {
        // the supervisor's lock is taken and released inside stop, before the update-state lock
        services.service.stop();
        std::lock_guard guard(services.state.lock);
        services.state.service_stopped = true;
    };
    return services.component->make_checker(services.components.at("updater"), std::move(settings));
}

bool available(const UpdateServices& services, std::string_view caller_label) {
    return updates_available(services.components, caller_label) && services.component != nullptr;
}

}  // namespace

Json update_version(const Json& components, std::string_view version, std::string_view caller_label) {
    if (!updates_available(components, caller_label)) return nullptr;
    return std::string(version);
}

Result<Json> check_update(const UpdateServices& services, std::string_view caller_label) {
    if (!available(services, caller_label)) return fail(std::string(updates_unavailable_text));
    auto checker = make_checker(services);
    if (!checker) return fail(checker.error());
    auto found = checker.value()->check();
    if (!found) return fail(found.error());

    std::lock_guard guard(services.state.lock);
    // Tested after the network call, since an install may have begun meanwhile; its state is then
    // left alone.
    if (services.state.installing) return fail(std::string(install_running_text));
    services.state.pending = found.value();
    if (!found.value()) return Json(nullptr);
    return Json(found.value()->version);
}

Result<Json> install_update(const UpdateServices& services, std::string_view caller_label, const std::string& version) {
    if (!available(services, caller_label)) return fail(std::string(updates_unavailable_text));
    std::optional<Update> update;
    {
        std::lock_guard guard(services.state.lock);
        // Takes the pending update out even if the version turns out not to match, so a refused
        // install needs a new check.
        update.swap(services.state.pending);
        if (!update) return fail(std::string(check_first_text));
        if (update->version != version || services.state.installing) return fail(std::string(check_again_text));
        services.state.installing = true;
    }
    update->download_limit = services.limits.download;

    auto checker = make_checker(services);
    Result<void> installed = checker ? checker.value()->download_and_install(*update) : fail(checker.error());

    bool service_stopped = false;
    {
        std::lock_guard guard(services.state.lock);
        service_stopped = services.state.service_stopped;
        // Cleared on failure as well as success; otherwise later checks and installs would be
        // refused.
        services.state.installing = false;
        services.state.service_stopped = false;
    }
    // After a success the new version takes over and starts its own service.
    if (!installed) {
        // Restarts the service only if the hook stopped it: a failed download comes before the
        // hook and leaves it running.
        if (service_stopped) services.service.start();
        return fail(installed.error());
    }
    return Json(nullptr);
}

}  // namespace velarin
