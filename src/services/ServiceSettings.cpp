/*
 * Turns the settings JSON into a ServiceSettings value, checking the form of what it reads before
 * keeping it. Load reads the file and hands its text to Parse, which reads the four addresses
 * itself and leaves the two sections to ReadAds and ReadAnalytics. One Reader passes through them
 * all, logging complaints and naming the service last given to its off method. A bad value does
 * not stop the parse: its service stays at the defaults and the others are still read. Current and
 * SetCurrent work on one process-wide instance.
 */
#include "services/ServiceSettings.h"

#include "engine/core/Log.h"
#include "engine/json/Json.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kTag = "settings";
constexpr size_t AD_SDK_KEY_LENGTH = 86;
constexpr size_t AD_UNIT_ID_LENGTH = 16;
const char* const FAILURE_MODES[] = {"none", "display_fail", "never_answer", "answer_twice", "reward_after_hidden"};

// Built on first use, so it is ready even for code running during static initialisation.
// SetCurrent assigns into this same object, so a reference taken from Current shows the new values
// afterwards.
ServiceSettings& Settings() {
    static ServiceSettings settings;
    return settings;
}

// Checked access to JSON members. The message list is borrowed and may be null; the log gets the
// same text either way.
class Reader {
public:
    explicit Reader(std::vector<std::string>* messages) : mMessages(messages) {}

    // A string member; absent reads as empty. False (with a message) for another type.
    bool text(const eng::json::Value& object, const std::string& path, const char* name, std::string& out) {
        const eng::json::Value* v = eng::json::member(object, name);
        // An absent member succeeds and leaves `out` untouched, so a default such as "none" for
        // the failure mode survives.
        if (!v) return true;
        if (!v->is_string()) return bad(path + name);
        out = v->get<std::string>();
        return true;
    }
    bool number(const eng::json::Value& object, const std::string& path, const char* name, float low, float high,
                float& out) {
        const eng::json::Value* v = eng::json::member(object, name);
        if (!v) return true;
        std::optional<float> f = v->is_number() ? eng::json::toFloat(*v) : std::nullopt;
        // The range test is negated so that NaN, which fails both comparisons, is refused too.
        // Both ends of the range are allowed.
        if (!f || !(*f >= low && *f <= high)) return bad(path + name);
        out = *f;
        return true;
    }
    // One message per bad value: its key and the service it switches off.
    bool bad(const std::string& key, const std::string& why = "is malformed") {
        // The message carries the key's name, not its value. With advertising set, a latency of
        // 601 gives: "ads.latency" is malformed; advertising is off. The false result lets callers
        // assign it straight to their own flag.
        say("\"" + key + "\" " + why + (mOff.empty() ? "" : "; " + mOff + " is off"));
        return false;
    }
    // Holds until the next call, so it must come before the reads it describes.
    void off(std::string service) { mOff = std::move(service); }
    void say(const std::string& message) {
        eng::Log::warning(kTag, message);
        if (mMessages) mMessages->push_back(message);
    }

private:
    std::vector<std::string>* mMessages;
    std::string mOff;
};

// Works through a local, so `out` is written only by a value that passed. An empty or absent
// address passes as "not configured".
bool Address(Reader& r, const eng::json::Value& object, const std::string& path, const char* name, bool plain,
             std::string& out) {
    std::string value;
    if (!r.text(object, path, name, value)) return false;
    if (!value.empty() && !ServiceSettings::IsWebAddress(value, plain)) return r.bad(path + name);
    out = value;
    return true;
}

void ReadAds(Reader& r, const eng::json::Value& root, ServiceSettings::Ads& ads) {
    const eng::json::Value* object = eng::json::member(root, "ads");
    if (!object) return;
    r.off("advertising");
    if (!object->is_object()) {
        r.bad("ads", "is not an object");
        return;
    }
    // Filled apart from `ads`, which changes only in the single assignment at the end.
    ServiceSettings::Ads read;
    bool ok = r.text(*object, "ads.", "sdkKey", read.sdkKey);
    if (!read.sdkKey.empty() && !ServiceSettings::IsAdSdkKey(read.sdkKey)) ok = r.bad("ads.sdkKey");
    struct Unit {
        const char* name;
        std::string* value;
    };
    for (Unit u : {Unit{"bannerId", &read.bannerId}, Unit{"interstitialId", &read.interstitialId},
                   Unit{"rewardedId", &read.rewardedId}}) {
        // A value of the wrong type was already reported by text, so the form check is skipped and
        // each unit gives one message at most.
        if (!r.text(*object, "ads.", u.name, *u.value)) ok = false;
        else if (!u.value->empty() && !ServiceSettings::IsAdUnitId(*u.value)) ok = r.bad(std::string("ads.") + u.name);
    }
    // The read stands before `&& ok` so that it runs even after an earlier failure; the other way
    // round, short-circuiting would hide the later messages.
    ok = r.number(*object, "ads.", "fillRate", 0, 1, read.fillRate) && ok;
    ok = r.number(*object, "ads.", "latency", 0, 600, read.latency) && ok;
    ok = r.number(*object, "ads.", "interstitialCountdown", 0, 600, read.interstitialCountdown) && ok;
    ok = r.number(*object, "ads.", "rewardedCountdown", 0, 600, read.rewardedCountdown) && ok;
    if (r.text(*object, "ads.", "failureMode", read.failureMode)) {
        bool known = false;
        for (const char* mode : FAILURE_MODES) known |= read.failureMode == mode;
        if (!known) ok = r.bad("ads.failureMode");
    } else {
        ok = false;
    }
    const bool complete = !read.sdkKey.empty() && !read.bannerId.empty() && !read.interstitialId.empty() &&
                          !read.rewardedId.empty();
    // A missing key or unit identifier gives no message: the values are kept, but `on` stays
    // false. A malformed value resets the whole section, so one bad latency also drops a good
    // sdkKey.
    read.on = ok && complete;
    if (!ok) read = ServiceSettings::Ads{};
    ads = read;
}

void ReadAnalytics(Reader& r, const eng::json::Value& root, ServiceSettings::Analytics& analytics) {
    const eng::json::Value* object = eng::json::member(root, "analytics");
    if (!object) return;
    r.off("analytics");
    if (!object->is_object()) {
        r.bad("analytics", "is not an object");
        return;
    }
    ServiceSettings::Analytics read;
    bool ok = Address(r, *object, "analytics.", "collector", false, read.collector);
    if (!r.text(*object, "analytics.", "key", read.key)) ok = false;
    // A collector key is a plain token: no spaces, quotes or control characters.
    for (unsigned char c : read.key)
        if (c <= ' ' || c == '"' || c == '\\' || c >= 0x7f) {
            // One message is enough, however many bad characters the key holds.
            ok = r.bad("analytics.key");
            break;
        }
    if (!ok) return;
    // The collector alone decides; an empty key is accepted.
    read.on = !read.collector.empty();
    analytics = read;
}

} // namespace

bool ServiceSettings::IsAdSdkKey(std::string_view s) {
    if (s.size() != AD_SDK_KEY_LENGTH) return false;
    // Taken as unsigned char because std::isalnum is undefined for negative values other than EOF.
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// Hexadecimal digits in lower case only; "A" to "F" are refused.
bool ServiceSettings::IsAdUnitId(std::string_view s) {
    if (s.size() != AD_UNIT_ID_LENGTH) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool ServiceSettings::IsWebAddress(std::string_view s, bool plainHttpOnly) {
    std::string_view rest;
    if (s.substr(0, 7) == "http://") rest = s.substr(7);
    else if (!plainHttpOnly && s.substr(0, 8) == "https://") rest = s.substr(8);
    else return false;
    const size_t hostEnd = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, hostEnd);
    if (host.empty() || host.find('@') != std::string_view::npos) return false;
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7f || c == '"' || c == '\\') return false;
    return true;
}

ServiceSettings ServiceSettings::Parse(std::string_view text, std::vector<std::string>* messages) {
    ServiceSettings out;
    const eng::json::Value root = eng::json::parse(text);
    Reader r(messages);
    if (!root.is_object()) {
        r.say("the settings are not a JSON object; every service is off");
        return out;
    }
    static const char* const KNOWN[] = {"version", "probeA", "probeB", "countryService", "privacyPolicy", "ads",
                                        "analytics"};
    // Runs before the first call to off, so the message for an unknown key names no service.
    for (auto it = root.begin(); it != root.end(); ++it) {
        bool known = false;
        for (const char* k : KNOWN) known |= it.key() == k;
        if (!known) r.bad(it.key(), "is not a setting; ignored");
    }
    // The results of these Address calls can be ignored: a failure leaves the field empty, which
    // already means off.
    r.off("probe A");
    Address(r, root, "", "probeA", true, out.probeA);
    r.off("probe B");
    Address(r, root, "", "probeB", true, out.probeB);
    r.off("the country look-up");
    Address(r, root, "", "countryService", true, out.countryService);
    r.off("the privacy link");
    Address(r, root, "", "privacyPolicy", false, out.privacyPolicy);
    ReadAds(r, root, out.ads);
    ReadAnalytics(r, root, out.analytics);
    return out;
}

ServiceSettings ServiceSettings::Load(const std::filesystem::path& file, std::vector<std::string>* messages) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Reader(messages).say("cannot read " + file.filename().string() + "; every service is off");
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), messages);
}

const ServiceSettings& ServiceSettings::Current() { return Settings(); }
void ServiceSettings::SetCurrent(ServiceSettings settings) { Settings() = std::move(settings); }
