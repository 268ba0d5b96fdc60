// What the archiver's parts share: the typed calls' work, and the small rules around results.
#pragma once

#include <string>

#include "tovra/lha/IArchiver.h"
#include "tovra/text/Display.h"

namespace tovra::lha
{

// The work of Extract (Extraction.cpp) and Pack (Packing.cpp), without the catch-all around it.
CommandResult ExtractMembers(const ExtractRequest& request, const CommandHooks* hooks);
CommandResult PackFiles(const PackRequest& request, const CommandHooks* hooks);

// A result whose command failed as a whole: code 2 unless set, the reason in the output.
void FinishResult(CommandResult& result);

// A name as it may be shown: control bytes (a terminal escape in a member name, say) escaped.
inline std::string Printable(const std::string& name)
{
    return text::EscapeForDisplay(name);
}

inline bool StopRequested(const CommandHooks* hooks)
{
    return hooks != nullptr && hooks->shouldStop && hooks->shouldStop();
}

} // namespace tovra::lha
