// The country look-up's reply, any bytes the HTTP client may hand over. Reading it
// never fails, and what it decides depends only on the trimmed reply.
#include "game/CountryReply.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string_view trimmed = CountryReply::Trim(reply);
    if (CountryReply::Trim(trimmed) != trimmed) std::abort();
    const bool consent = CountryReply::NeedsConsent(reply);
    if (consent != CountryReply::NeedsConsent(trimmed)) std::abort();
    if (consent && trimmed.size() != 2) std::abort(); // only two-letter codes ask for it
    const std::string url = CountryReply::LookupUrl(std::string(reply));
    if (!reply.empty() && url.find(CountryReply::PATH) == std::string::npos) std::abort();
    return 0;
}
