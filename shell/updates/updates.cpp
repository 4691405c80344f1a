#include "updates.hpp"

#include "config.hpp"

namespace velarin {

Json update_version(const Json& components, std::string_view version, std::string_view caller_label) {
    if (!updates_available(components, caller_label)) return nullptr;
    return std::string(version);
}

Result<Json> check_update(const Json&, std::string_view) { return fail(std::string(updates_unavailable_text)); }

Result<Json> install_update(const Json&, std::string_view, const std::string&) {
    return fail(std::string(updates_unavailable_text));
}

}  // namespace velarin
