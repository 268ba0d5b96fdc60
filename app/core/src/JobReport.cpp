/*
 * Sums up a finished job from its archive and member entries. Nothing is cached: each call walks
 * the entries again, so the results follow the report as it stands.
 */
#include "tovra/core/JobReport.h"

namespace tovra::core
{

std::size_t ArchiveReport::ConvertedCount() const
{
    std::size_t n = 0;
    for (const MemberReport& member : members)
        n += member.converted ? 1 : 0;
    return n;
}

std::size_t JobReport::MemberCount() const
{
    std::size_t n = 0;
    for (const ArchiveReport& archive : archives)
        n += archive.members.size();
    return n;
}

std::size_t JobReport::ConvertedCount() const
{
    std::size_t n = 0;
    for (const ArchiveReport& archive : archives)
        n += archive.ConvertedCount();
    return n;
}

// Cannot wrap below zero, since each member adds at most one to the converted count.
std::size_t JobReport::FailedCount() const
{
    return MemberCount() - ConvertedCount();
}

// An archive whose pack never ran still counts; one that ran and failed, or a damaged one, does
// not.
std::size_t JobReport::DoneCount() const
{
    std::size_t n = 0;
    for (const ArchiveReport& archive : archives)
        n += archive.outcome == ArchiveOutcome::Converted && (!archive.packRan || archive.packOk) &&
                     !archive.damaged
                 ? 1
                 : 0;
    return n;
}

std::size_t JobReport::DamagedCount() const
{
    std::size_t n = 0;
    for (const ArchiveReport& archive : archives)
        n += archive.damaged ? 1 : 0;
    return n;
}

std::size_t JobReport::FailedPackCount() const
{
    std::size_t n = 0;
    for (const ArchiveReport& archive : archives)
        n += archive.packRan && !archive.packOk ? 1 : 0;
    return n;
}

// Stricter than a FailedCount of zero: a skipped archive may have no failed member, yet its
// outcome makes this false. An archive marked Converted with no members passes.
bool JobReport::AllConverted() const
{
    if (!ran || endedEarly || stopped || outputFolder.Failed())
        return false;
    for (const ArchiveReport& archive : archives)
    {
        if (archive.outcome != ArchiveOutcome::Converted || (archive.packRan && !archive.packOk) ||
            archive.damaged)
            return false;
        for (const MemberReport& member : archive.members)
            if (!member.converted)
                return false;
    }
    return true;
}

} // namespace tovra::core
