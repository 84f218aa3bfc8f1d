// The sessions' output folders under the data folder: what a session leaves when it ends is
// employees' data, so nothing stays there without a live session to own it.
#pragma once
#include <set>
#include <string>

namespace zade::host {

// The folder that holds one folder per session.
std::string sessionsRoot(const std::string& dataDir);
// Removes every folder (and file) under sessionsRoot that is not one of the live sessions'
// ids, and leaves the root itself readable by the server's user only. At start no session is
// live (sessions live in memory), so a server killed without its clean stop leaves nothing
// past its next start.
void sweepSessionFolders(const std::string& dataDir, const std::set<std::string>& live = {});

}  // namespace zade::host
