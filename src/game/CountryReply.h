// CountryReply: reading the IP-geolocation service's plain-text answer. Pure
// functions on plain text, so the reply handling can be fuzzed.
#pragma once

#include <string>
#include <string_view>

class CountryReply {
public:
    static constexpr const char* PATH = "/csv?fields=countryCode";

    // The reply without its leading and trailing white space.
    static std::string_view Trim(std::string_view reply);
    // Whether the trimmed reply is exactly (case included) one of the codes that ask
    // for the consent window.
    static bool NeedsConsent(std::string_view reply);
    // The look-up address for a service base ("http://host[:port][/]"); empty stays empty.
    static std::string LookupUrl(const std::string& service);
};
