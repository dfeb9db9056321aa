/*
 * Decides from a geolocation reply whether the consent window is needed, by comparing the trimmed
 * text with a fixed list of country codes.
 */
#include "game/CountryReply.h"

#include "game/GameManager.h"

// Beside the reader that uses it, so that the reader builds on its own (fuzzing).
const std::array<const char*, 28> GameManager::EU_COUNTRY{
    "AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE",
    "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE", "GB"};

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

// The result points into the caller's text and must not outlive it. A reply of nothing but white
// space gives an empty view.
std::string_view CountryReply::Trim(std::string_view reply) {
    while (!reply.empty() && IsSpace(reply.front())) reply.remove_prefix(1);
    while (!reply.empty() && IsSpace(reply.back())) reply.remove_suffix(1);
    return reply;
}

bool CountryReply::NeedsConsent(std::string_view reply) {
    const std::string_view code = Trim(reply);
    for (const char* listed : GameManager::EU_COUNTRY)
        if (code == listed) return true;
    // An empty reply, an error text or a lower-case code ends here too.
    return false;
}

std::string CountryReply::LookupUrl(const std::string& service) {
    if (service.empty()) return {};
    // Trailing slashes go because PATH brings its own.
    std::string base = service;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + PATH;
}
