/*
 * Handles paths as text: a path is split into pieces at either separator, folded, and joined again
 * with "/". relativePath sends both arguments through absolutePath first, so that different
 * spellings of one folder give equal pieces when it compares them.
 */
#include "platform/Path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Platform {

namespace {

std::vector<std::string> splitPieces(const std::string& path) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : path) {
        if (!isSeparator(c)) {
            piece += c;
            continue;
        }
        // Repeated, leading and trailing separators give no piece: "/a//b/" gives "a" and "b".
        if (!piece.empty())
            pieces.push_back(piece);
        piece.clear();
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// Folds "." and ".." lexically; ".." above the root stays at the root.
std::vector<std::string> foldPieces(const std::vector<std::string>& pieces) {
    std::vector<std::string> folded;
    for (const std::string& piece : pieces) {
        if (piece == ".")
            continue;
        if (piece == "..") {
            if (!folded.empty())
                folded.pop_back();
            continue;
        }
        folded.push_back(piece);
    }
    return folded;
}

std::string joinPieces(const std::vector<std::string>& pieces, size_t from) {
    std::string joined;
    for (size_t i = from; i < pieces.size(); ++i) {
        if (!joined.empty())
            joined += '/';
        joined += pieces[i];
    }
    return joined;
}

std::vector<std::string> absolutePieces(const std::string& path) {
    return splitPieces(absolutePath(path));
}

} // namespace

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means the buffer is too small. It doubles from 4096 bytes, and the last try is
        // made with 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string absolutePath(const std::string& path, const std::string& base) {
    bool rooted = !path.empty() && isSeparator(path[0]);
    // A rooted path ignores base. Otherwise base "/a/b" with path "../c/" splits into a, b, .., c,
    // folds to a, c and gives "/a/c/".
    std::vector<std::string> pieces = splitPieces(rooted ? path : base + "/" + path);
    std::string result = "/" + joinPieces(foldPieces(pieces), 0);
    bool folder = !path.empty() && isSeparator(path.back());
    // The root already ends with its separator; adding one would give "//".
    if (folder && result.size() > 1)
        result += '/';
    return result;
}

std::string absolutePath(const std::string& path) { return absolutePath(path, currentDirectory()); }

std::string relativePath(const std::string& base, const std::string& file) {
    std::vector<std::string> from = absolutePieces(base);
    std::vector<std::string> to = absolutePieces(file);
    size_t common = 0;
    // Whole pieces are compared, so "/src" and "/src2" have nothing in common.
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    std::string rest = joinPieces(to, common);
    if (common == from.size())
        return rest.empty() ? "." : "./" + rest;
    std::string result;
    // One step up for each piece of base past the common part: from "/a/b/c" to "/a/d" gives
    // "../../d".
    for (size_t i = common; i < from.size(); ++i)
        result += "../";
    // With no rest, file is a folder above base and the last "/" is cut: from "/a/b" to "/a" gives
    // "..".
    return rest.empty() ? result.substr(0, result.size() - 1) : result + rest;
}

} // namespace Platform
