#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stovik {

// A firmware package on the stick as its zip archive lists it: its members
// and their sizes, the room they take on the data partition, and the
// unpack of one member held to the size it lists. unzip does the work,
// within the update job's time; each refusal is logged with the package's
// path.
class FirmwareArchive
{
public:
    // One member of a package as the archive lists it.
    struct ListedMember
    {
        std::string name;
        uint64_t bytes;

        // unzip lists a directory with a slash at the end of its name.
        bool isDirectory() const { return !name.empty() && name.back() == '/'; }
    };

    // A firmware package holds its README, its three scripts and the images
    // and files that the update writes, a few dozen or a few hundred of them.
    // The room a package takes is counted in blocks and the job's time is
    // limited anyway: the bound only keeps the job short. Each member costs
    // one unzip of some 20 ms, so the most a package may hold takes some 20 s
    // to unpack.
    static constexpr size_t MAX_PACKAGE_MEMBERS = 1000;

    // One line of unzip's short listing: "-rw-r--r--  3.0 unx   4 tx stor
    // 26-Jan-01 00:00 NAME", the name after eight fields and one space.
    static bool parseListingLine(const std::string& line, ListedMember& member);
    // The members of `packagePath` that match `patterns`, with the sizes the
    // archive lists for them. False (logged) when the archive cannot be listed
    // or a pattern matches no member: the package lacks what the step needs.
    static bool listMembers(const std::string& packagePath, const std::vector<std::string>& patterns,
                            std::vector<ListedMember>& members);
    // What unpacking `members` takes of a partition of `blockSize` bytes a
    // block: every file its size in whole blocks and at least one, every
    // directory, listed or made for the members below it, one.
    static uint64_t unpackedBytes(const std::vector<ListedMember>& members, uint64_t blockSize);
    // Whether the data partition, where `target` is, holds `members` of
    // `packagePath` beside what it keeps for recording; logged when not.
    static bool fitsOnDataPartition(const std::string& packagePath, const std::vector<ListedMember>& members,
                                    const std::string& target);
    // Unpacks `member` of `packagePath` below `target`, no file growing past
    // one byte more than its listed size, so that a member cut off at its
    // limit stands out from an honest one. With every member unpacked so, no
    // file outgrows what the listing says by more than the byte that refuses
    // it, whatever the archive holds.
    static bool unpackMember(const std::string& packagePath, const ListedMember& member, const std::string& target);
    // What came out of the package below `target` holds exactly the members
    // listed, in the sizes listed. False (logged) on the first that differs.
    static bool unpackedAsListed(const std::string& packagePath, const std::vector<ListedMember>& members,
                                 const std::string& target);
};

} // namespace stovik
