// The calls and the advice as the user reads them: an aligned table, CSV,
// JSON (one object per call and line), and the advice as text or as one
// JSON object.
#pragma once

#include <span>
#include <string>

#include "advice.h"
#include "calls.h"

namespace ringsift::calls {

std::string callTable(std::span<const Call> calls);
std::string callCsv(std::span<const Call> calls);
std::string callJsonLines(std::span<const Call> calls);

std::string adviceText(const Advice& advice, std::size_t leftOut);
std::string adviceJson(const Advice& advice, std::size_t leftOut);

// "2026-12-20 08:16:09" from the log's "2026-12-20T08:16:09.020+01:00".
std::string localTime(const Instant& at);

}  // namespace ringsift::calls
