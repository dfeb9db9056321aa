// AnalyticsSdk: what the analytics events need of an analytics SDK: report an event
// with its parameters (already encoded as one JSON object text) and flush the SDK's
// buffer. Delivery, retries and buffering are the SDK's business; nothing comes back.
#pragma once

#include <string>

class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;
    virtual void ReportEvent(const std::string& name, const std::string& parameters) = 0;
    virtual void Flush() = 0;
};
