// Fixtures for the profile update tests: what a folder holds, archives whose entries lie about
// their sizes or types (make_zip.py), and damaged archives.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace NetTest {

// Everything below `folder`, links not followed: relative path -> its type and permission
// bits, and for a file its time and contents, for a link its target. Two equal snapshots mean
// nothing was added, removed or changed (a folder's own time is left out: it changes when a
// file is made in it and removed again).
std::map<std::string, std::string> snapshot(const std::string& folder);

// Writes the archive make_zip.py makes of the entries `specs` describes to `path` and returns
// its bytes (the script lists the forms an entry's description takes).
std::string makeSizedArchive(const std::string& path, const std::vector<std::string>& specs);

// The archive with the first byte of entry `index`'s data changed (entries counted from 0 in
// the order of their local headers): its check sum no longer matches.
std::string damaged(std::string archive, int index = 0);

// The names of the staging folders in `installation`.
std::vector<std::string> stagingFolders(const std::string& installation);

} // namespace NetTest
