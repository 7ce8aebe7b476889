// SPDX-License-Identifier: BSD-2-Clause
#include "support/entries_report.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "device/entries.h"

namespace kovrand::bench {

namespace {

// Looks up one benchmark by the name it was registered under, for example
// "Entries/<family>/<operation>/32", and takes its "exchanges" counter. Both a run that is absent
// and a run without that counter give nullopt, so that a gap is never mistaken for a cost of 0.
std::optional<double> Exchanges(const CResultCollector &results, const ENTRY_FAMILY &family,
                                const ENTRY_OPERATION &operation, int iCount)
{
    const RESULT *p = results.Find(std::string("Entries/") + family.szName + "/" +
                                   operation.szName + "/" + std::to_string(iCount));
    if (p == nullptr)
        return std::nullopt;
    const auto it = p->mapCounters.find("exchanges");
    return it == p->mapCounters.end() ? std::nullopt : std::optional<double>(it->second);
}

// The cost per added entry between the fewest and the most entries, and
// whether every count lies on that line.
std::string Growth(const std::vector<int> &counts, const std::vector<std::optional<double>> &costs)
{
    // One missing cost settles the answer, and the dereferences below rely on this check. The
    // returned text fills two table cells, as every other return does.
    for (const auto &cost : costs)
        if (!cost)
            return "n/a | not measured";
    // With counts 1, 11, 21 and costs 5, 15, 25 the slope is (25 - 5) / (21 - 1) = 1 exchange per
    // entry.
    const double dSlope = (*costs.back() - *costs.front()) / double(counts.back() - counts.front());
    bool bOnLine = true;
    // Half an exchange is the tolerance: where the line gives 15, a cost of 15.4 still lies on it
    // and 16 does not.
    for (std::size_t i = 0; i < counts.size(); ++i)
        bOnLine = bOnLine && std::fabs(*costs.front() + dSlope * (counts[i] - counts.front()) -
                                       *costs[i]) < 0.5;
    char sz[32];
    std::snprintf(sz, sizeof sz, "%+.2g", dSlope);
    // Tested before the zero slope, since costs of 5, 9, 5 also give slope 0 without being
    // constant.
    if (!bOnLine)
        return std::string(sz) + " | **not linear**";
    return std::string(dSlope == 0 ? "0" : sz) + " | " + (dSlope == 0 ? "constant" : "linear");
}

} // namespace

// Writes one table per family: each row gathers its costs through Exchanges and leaves the last
// two cells to Growth.
void WriteEntriesSection(std::ostream &out, const CResultCollector &results)
{
    out << "## Cost against the number of entries\n\n"
        << "The exchanges of one call among a number of entries, each counted on a rig filled "
           "with exactly that many (`Entries/...`; the call is undone unmeasured). *Per entry* "
           "is the growth from the fewest to the most entries; *linear* means every count lies "
           "on that line, *constant* that it does not grow. Only the whole listing grows, one "
           "exchange per entry listed (each `kovr_Directory` call is its context check; a data "
           "file adds the read of its stored size). Before, the k-th `kovr_CreateDir` with "
           "`DIR_AUTO_ID` cost 22 + k exchanges (the walk over the ids in use entered each "
           "one by `kovr_ChangeDir`), so that making n directories that way grew with n²; now "
           "it costs what a directory by id does.\n\n";
    for (const ENTRY_FAMILY &family : EntryFamilies()) {
        out << "Among " << family.szWhat << ":\n\n| operation |";
        for (const int iCount : family.counts)
            out << " " << iCount << " |";
        out << " per entry | shape |\n|---|";
        // The separator needs one cell per count, besides those for the operation, the growth and
        // the shape.
        for (std::size_t i = 0; i < family.counts.size(); ++i)
            out << "---|";
        out << "---|---|\n";
        for (const ENTRY_OPERATION &operation : family.operations) {
            std::vector<std::optional<double>> costs;
            out << "| " << operation.szWhat << " |";
            for (const int iCount : family.counts) {
                // A missing cost is stored too, so that costs and counts keep the same indexes for
                // Growth.
                costs.push_back(Exchanges(results, family, operation, iCount));
                out << " " << (costs.back() ? std::to_string(std::llround(*costs.back())) : "n/a")
                    << " |";
            }
            out << " " << Growth(family.counts, costs) << " |\n";
        }
        out << "\n";
    }
}

} // namespace kovrand::bench
