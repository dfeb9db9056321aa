// The checks' page address (scheme, host and port), where the runner's endpoints are.
#pragma once

#include <string>

std::string pageOrigin();
