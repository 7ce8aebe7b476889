// SPDX-License-Identifier: BSD-2-Clause
#include "support/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "crypto/tea_cipher.h"
#include "device/operations.h"
#include "support/entries_report.h"

#ifndef KOVRAND_BENCH_GBENCH_VERSION
// Stands in when the build does not define the library's version; Header prints it as it is.
#define KOVRAND_BENCH_GBENCH_VERSION "(version unknown)"
#endif

namespace kovrand::bench {

namespace {

// A double, so that the rates and cycle counts computed from it are never integer divisions.
constexpr double kMiB = 1024.0 * 1024.0;
// 64 x 1048576 = 67108864 bytes, the size behind the rates in the file tables. It has to agree
// with the file size the benchmarks use, since only times are read from the results.
constexpr double kFileBytes = 64.0 * kMiB;
// An integer division for the text of the report: a piece that is not a whole number of KiB would
// be shown rounded down.
constexpr std::size_t kPieceKiB = crypto::kFileStreamPiece / 1024;

// Formats one double with a printf format, which must hold exactly one conversion for a double.
// The result is cut at 63 characters, far more than the short figures here need.
std::string Format(const char *szFormat, double dValue)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, szFormat, dValue);
    return sz;
}

// Takes nanoseconds and picks the unit by size, with fewer decimals as the figure grows: 1234
// gives "1.23 µs", 250000 gives "250 µs" and 2.5e9 gives "2.50 s". The limits are compared before
// rounding.
std::string Time(std::optional<double> ns)
{
    if (!ns)
        return "n/a";
    const double v = *ns;
    if (v < 1e3)
        return Format(v < 100 ? "%.1f ns" : "%.0f ns", v);
    if (v < 1e6)
        return Format(v < 1e5 ? "%.2f µs" : "%.0f µs", v / 1e3);
    if (v < 1e9)
        return Format(v < 1e8 ? "%.2f ms" : "%.0f ms", v / 1e6);
    return Format("%.2f s", v / 1e9);
}

// Turns the time for dBytes into a throughput in decimal megabytes: 1048576 bytes in 2000000 ns
// are 0.524 bytes per ns, shown as "524 MB/s". A time of zero or less gives "n/a" instead of a
// division by it.
std::string Rate(std::optional<double> ns, double dBytes)
{
    if (!ns || *ns <= 0)
        return "n/a";
    const double dMBs = dBytes / *ns * 1e3; // bytes per ns = GB/s; x 1000 = MB/s
    return Format(dMBs < 100 ? "%.1f MB/s" : "%.0f MB/s", dMBs);
}

// Like the helpers after it, this prints a missing value as "n/a", so that callers can pass the
// result of Div or Counter straight on.
std::string Ratio(std::optional<double> d) { return d ? Format("%.2fx", *d) : "n/a"; }

// Expects a fraction, not a percentage: 0.42 gives "42%". The doubled sign in the format prints
// one percent sign.
std::string Percent(std::optional<double> d) { return d ? Format("%.0f%%", *d * 100) : "n/a"; }

// Counters are kept as doubles; this shows them as whole numbers, without decimals.
std::string Count(std::optional<double> d) { return d ? Format("%.0f", *d) : "n/a"; }

// Percent with one decimal, for the small fractions of the live-contexts table: 0.034 gives
// "3.4%".
std::string Share(std::optional<double> d) { return d ? Format("%.1f%%", *d * 100) : "n/a"; }

// A count of an earlier version; 0 when it was not counted then.
std::string Earlier(std::uint64_t qwCount)
{
    return qwCount == 0 ? std::string("–") : std::to_string(qwCount);
}

// Carries a gap through a calculation: if either side is missing, or the divisor is 0, the
// quotient is missing too and ends up as "n/a" or "not measured". Ratios of times and times per
// exchange both go through here.
std::optional<double> Div(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b || *b == 0)
        return std::nullopt;
    return *a / *b;
}

// A sum with one part missing is missing as a whole. Counting the gap as 0 would make the divisor
// in FileOverCipherAndIo too small and the ratio too large.
std::optional<double> Add(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b)
        return std::nullopt;
    return *a + *b;
}

// A missing figure outranks the comparison, so callers may pass a bMet worked out from incomplete
// figures as long as bKnown is false. The bold marks make a missed target stand out on the page.
const char *Verdict(bool bKnown, bool bMet)
{
    return !bKnown ? "not measured" : bMet ? "met" : "**not met**";
}

// Writes the whole page in Markdown from results that have already been collected. Write calls the
// sections in page order, and each looks up its own figures by benchmark name through Cpu, Real
// and Counter. Those give nullopt for a name without a result, and the helpers above turn that
// into "n/a", so a partial run still yields a complete page. The names are assembled from strings
// here and must match the registered ones exactly: a renamed benchmark shows up as a gap, not as
// an error.
class CReport {
public:
    CReport(std::ostream &out, const CResultCollector &results, const MACHINE &machine)
        : m_Out(out), m_Results(results), m_Machine(machine)
    {
    }

    // The order is the order of the page, and some texts point to other sections, as Bounds does
    // to the table of entries. No section uses a value computed by another, so they share only the
    // stream and the results.
    void Write()
    {
        Header();
        Targets();
        Md5();
        Cipher();
        Tea();
        Files();
        Exchanges();
        LiveContexts();
        Link();
        WriteEntriesSection(m_Out, m_Results);
        Bounds();
        Failures();
    }

private:
    // CPU time in nanoseconds, for work that does not wait. Figures set against each other should
    // come from the same clock, so most ratios of the report use this one on both sides.
    std::optional<double> Cpu(const std::string &strName) const
    {
        const RESULT *p = m_Results.Find(strName);
        return p ? std::optional<double>(p->dCpuNs) : std::nullopt;
    }

    // Elapsed time in nanoseconds. It is the one to use where the call waits, as on the delayed
    // link or for the file system, because sleeping does not show in CPU time.
    std::optional<double> Real(const std::string &strName) const
    {
        const RESULT *p = m_Results.Find(strName);
        return p ? std::optional<double>(p->dRealNs) : std::nullopt;
    }

    // Gives nullopt both for an unknown benchmark and for a known one without this counter. A
    // counter that is present with the value 0 is returned as 0, which Div then refuses as a
    // divisor.
    std::optional<double> Counter(const std::string &strName, const std::string &strCounter) const
    {
        const RESULT *p = m_Results.Find(strName);
        if (p == nullptr)
            return std::nullopt;
        const auto it = p->mapCounters.find(strCounter);
        return it == p->mapCounters.end() ? std::nullopt : std::optional<double>(it->second);
    }

    // The time of one measured call: CPU time for the commands, the time
    // around the call for the operations (see exchange_bench.cpp).
    std::optional<double> CallTime(const std::string &strPrefix, const OPERATION &operation) const
    {
        const std::string strName = strPrefix + operation.szName;
        // The choice hangs on the operation alone, so its "Live/" and "Library/" figures are read
        // from the same clock and can stand side by side in a row.
        return operation.bTimedByHand ? Real(strName) : Cpu(strName);
    }

    // Hertz divided by 1e9: a clock of 3.2 GHz gives 3.2. Callers test for a value above 0 first
    // and print "n/a" otherwise.
    double CyclesPerNs() const { return m_Results.CyclesPerSecond() / 1e9; }

    // Gives the number for the sentence in Header: one figure if all repeated runs agree,
    // otherwise a range such as "3 to 9".
    std::string Repetitions() const
    {
        const int iFewest = m_Results.FewestRepetitions(), iMost = m_Results.MostRepetitions();
        if (iMost == 0)
            return "1"; // no run was repeated
        return iFewest == iMost ? std::to_string(iMost)
                                : std::to_string(iFewest) + " to " + std::to_string(iMost);
    }

    // Writes the title, the table about machine and build, and the instructions for a rerun. Rows
    // whose value could not be found out are left out instead of being shown as 0.
    void Header()
    {
        m_Out << "# Performance\n\n"
              << "Figures of one run of `bash scripts/bench.sh` on " << m_Machine.strDate
              << ". Every figure is the median of " << Repetitions()
              << " repetitions, run in random order so that a busy moment of the machine does "
                 "not fall on one benchmark alone; the short figures that are set against each "
                 "other have the most repetitions. The 1 ms link figures are the mean of 3 "
                 "calls. Every ratio compares figures of this same run.\n\n"
              << "## Machine and build\n\n"
              << "| | |\n|---|---|\n"
              << "| CPU | " << m_Machine.strCpuModel << " |\n"
              << "| cores | " << m_Machine.nLogicalCpus << " logical CPUs";
        // 0 means that /proc/cpuinfo showed no core count; the row then ends after the logical
        // CPUs.
        if (m_Machine.nCoresPerSocket > 0)
            m_Out << " (" << m_Machine.nCoresPerSocket << " cores per socket)";
        m_Out << " |\n";
        // Hertz divided by 1e6 gives megahertz: 3.2e9 is shown as 3200 MHz.
        if (m_Results.CyclesPerSecond() > 0)
            m_Out << "| clock | " << Format("%.0f", m_Results.CyclesPerSecond() / 1e6)
                  << " MHz (as Google Benchmark reads it) |\n";
        m_Out << "| benchmark library | Google Benchmark " << KOVRAND_BENCH_GBENCH_VERSION
              << " (Debian's build warns that it was built for debugging; that concerns its "
                 "own bookkeeping between timings, not the timed code) |\n"
              << "| system | " << m_Machine.strSystem << " |\n"
              << "| compiler | " << m_Machine.strCompiler << " |\n"
              << "| build | " << m_Machine.strBuild << " |\n";
        // The three averages are read by index, so all of them must be there before the row is
        // written.
        if (m_Results.LoadAverage().size() >= 3)
            m_Out << "| load average at the start | " << Format("%.2f", m_Results.LoadAverage()[0])
                  << ", " << Format("%.2f", m_Results.LoadAverage()[1]) << ", "
                  << Format("%.2f", m_Results.LoadAverage()[2])
                  << " (other work on the machine shows in the figures) |\n";
        m_Out << "\n## Rerunning\n\n"
              << "`bash scripts/bench.sh` builds the benchmarks (`bench/`, Google Benchmark) in "
                 "`build/bench` and runs them all, in about four minutes, and writes "
                 "this page. "
                 "Arguments are passed to the benchmark program (for example "
                 "`--benchmark_filter=MD5`); such a partial run writes its page to "
                 "`build/bench/performance.md` instead. The benchmarks are not part of the test "
                 "command: they are built by default so that they keep compiling, and run only "
                 "here.\n\n";
    }

    // Sets the figures of the run against fixed limits, one table row each, with the verdict from
    // Verdict. A row that combines several benchmarks counts as known only if every one of them
    // has a result; a single gap makes it "not measured", even if the rest would meet the limit.
    void Targets()
    {
        m_Out << "## Targets\n\n| target | figure | |\n|---|---|---|\n";
        // OpenSSL's time stands on top because a ratio of throughputs is the inverse ratio of
        // times over the same bytes: 900 ns against 1000 ns gives 0.90x, just enough for the
        // target.
        const std::optional<double> md5 =
            Div(Cpu("MD5/OpenSSL/1048576"), Cpu("MD5/kovrand/1048576"));
        m_Out << "| MD5 at least 0.9x OpenSSL's throughput on 1 MiB | " << Ratio(md5) << " | "
              << Verdict(md5.has_value(), md5 && *md5 >= 0.9) << " |\n";

        // Both start as true and are only ever lowered in the loop, so one slow or missing mode
        // decides the row.
        bool bKnown = true, bMet = true;
        std::string strFigures;
        // The modes with a several-blocks path that are held to the limit. CBC and CFB encryption
        // are absent because each of their blocks needs the one before.
        for (const char *sz : {"ECB/Encrypt", "ECB/Decrypt", "CBC/Decrypt", "CFB/Decrypt"}) {
            const auto d = Speedup(sz);
            bKnown = bKnown && d.has_value();
            // Testing d before reading it also keeps a missing speed-up from counting as met.
            bMet = bMet && d && *d >= 3;
            strFigures += std::string(strFigures.empty() ? "" : ", ") + sz + " " + Ratio(d);
        }
        m_Out << "| several blocks at once at least 3x the one-block path on 1 MiB | " << strFigures
              << " | " << Verdict(bKnown, bMet) << " |\n";

        // Here the library's own time is on top, so smaller is better: 1150 ns for TEA over 1000
        // ns for the cipher gives 1.15x, within the limit of 1.2.
        const auto teaEnc = Div(Cpu("TEA/Encrypt/1024"), Cpu("Cipher/ECB/Encrypt/1024"));
        const auto teaDec = Div(Cpu("TEA/Decrypt/1024"), Cpu("Cipher/ECB/Decrypt/1024"));
        m_Out << "| TEA with its hexadecimal text at most 1.2x the cipher alone (1 KiB) | "
              << "encrypt " << Ratio(teaEnc) << ", decrypt " << Ratio(teaDec) << " | "
              << Verdict(teaEnc && teaDec, teaEnc && teaDec && *teaEnc <= 1.2 && *teaDec <= 1.2)
              << " |\n";

        // The file operations against the cipher alone, and against the
        // cipher plus the plain reading and writing of the same bytes.
        double dWorstAlone = 0, dWorstWithIo = 0;
        // The flag is reused from the row above and has to start afresh, or a gap among the
        // ciphers would mark this row as not measured as well.
        bKnown = true;
        for (const char *szMode : {"ECB", "CBC", "CFB"})
            for (const char *szDir : {"Encrypt", "Decrypt"}) {
                const auto alone = FileOverCipher(szMode, szDir);
                const auto withIo = FileOverCipherAndIo(szMode, szDir);
                // Both ratios must exist for all six combinations of mode and direction, though
                // the verdict itself rests on the first one only.
                bKnown = bKnown && alone && withIo;
                // Missing ratios are passed over, so the row still shows the worst of those that
                // were measured.
                if (alone)
                    dWorstAlone = std::max(dWorstAlone, *alone);
                if (withIo)
                    dWorstWithIo = std::max(dWorstWithIo, *withIo);
            }
        // The verdict goes by the ratio against the cipher alone. The extra words follow only when
        // that one misses the limit and the other keeps it: 1.35x alone and 1.08x with plain
        // reading and writing reads "**not met** against the cipher alone; met against the cipher
        // plus the file's own I/O".
        m_Out << "| the file path at most 1.2x the cipher alone (64 MiB, CPU time; worst mode) | "
              << Ratio(dWorstAlone) << " against the cipher alone, " << Ratio(dWorstWithIo)
              << " against the cipher plus plain reading and writing | "
              << Verdict(bKnown, dWorstAlone <= 1.2)
              << (bKnown && dWorstAlone > 1.2 && dWorstWithIo <= 1.2
                      ? " against the cipher alone; met against the cipher plus the file's own I/O"
                      : "")
              << " |\n";

        // The highest library time per exchange so far, in nanoseconds; strWorst names the
        // operation it belongs to, and strOver collects the names of those above their exchange
        // target.
        double dWorst = 0;
        std::string strWorst, strOver;
        // Reset once more, and then shared by the next two rows: one missing time or count leaves
        // both without a verdict.
        bKnown = true;
        // Walks the two lists by address, so neither is copied and one loop body serves both.
        for (const auto *pList : {&Commands(), &Operations()})
            for (const OPERATION &operation : *pList) {
                // Time and divisor come from the same "Library/" run, where a recording answers in
                // place of the token. The count held against the target below is that of the
                // "Live/" run.
                const auto perExchange =
                    Div(CallTime("Library/", operation),
                        Counter(std::string("Library/") + operation.szName, "exchanges"));
                const auto exchanges =
                    Counter(std::string("Live/") + operation.szName, "exchanges");
                bKnown = bKnown && perExchange && exchanges;
                // Strictly greater, so of two equal times the first one in the lists gives the
                // name.
                if (perExchange && *perExchange > dWorst) {
                    dWorst = *perExchange;
                    strWorst = operation.szName;
                }
                // The counter is a double and is rounded before the comparison: 18.4 against a
                // target of 18 is not over, 18.6 is. The cast makes both sides signed.
                if (exchanges && std::llround(*exchanges) > std::int64_t(operation.qwTarget))
                    strOver += std::string(strOver.empty() ? "" : ", ") + operation.szName;
            }
        // The limit of 1000 is 1 µs, as times are kept in nanoseconds.
        m_Out << "| the library's host CPU per exchange below 1 µs | at most " << Time(dWorst)
              << " (" << strWorst << ") | " << Verdict(bKnown, dWorst < 1000) << " |\n"
              << "| every command and operation within its exchange target | "
              << (strOver.empty() ? std::string("all (see the exchange table)")
                                  : "over: " + strOver)
              << " | " << Verdict(bKnown, strOver.empty()) << " |\n";
        // Wall time, because nearly all of this call is waiting for the link; 85e6 ns are the 85
        // ms of the target.
        const auto link = Real("Link1ms/Create480");
        m_Out << "| Create480 on a 1 ms link at most 85 ms | " << Time(link) << " | "
              << Verdict(link.has_value(), link && *link <= 85e6) << " |\n\n";
    }

    // Takes the mode and direction as one piece, such as "ECB/Decrypt". Both times are for 1 MiB,
    // so the one-block time over the engine's time is the gain: 8 ms over 2 ms gives 4x. Targets
    // and Cipher both use it, so the two sections show the same figure.
    std::optional<double> Speedup(const std::string &strModeDir) const
    {
        return Div(Cpu("OneBlock/" + strModeDir + "/1048576"),
                   Cpu("Cipher/" + strModeDir + "/1048576"));
    }

    // The two names order their parts differently: "File/EncryptFile/CBC" has the direction first,
    // "File/CipherAlone/CBC/Encrypt" the mode. Swapping the arguments would find no result and
    // show as "n/a".
    std::optional<double> FileOverCipher(const std::string &strMode,
                                         const std::string &strDir) const
    {
        return Div(Cpu("File/" + strDir + "File/" + strMode),
                   Cpu("File/CipherAlone/" + strMode + "/" + strDir));
    }

    // Adds the plain-stream copy to the cipher's time before dividing: 150 ms of CPU time over 100
    // ms of cipher and 25 ms of copying gives 1.20x. The same copy figure serves every mode and
    // direction, since it does not involve the cipher.
    std::optional<double> FileOverCipherAndIo(const std::string &strMode,
                                              const std::string &strDir) const
    {
        return Div(
            Cpu("File/" + strDir + "File/" + strMode),
            Add(Cpu("File/CipherAlone/" + strMode + "/" + strDir), Cpu("File/Copy/Streams")));
    }

    // Sets the library beside OpenSSL, first for three input sizes as throughput, then for one
    // HMAC call as time. Both ratios have OpenSSL's time on top, so above 1 the library is the
    // faster one.
    void Md5()
    {
        m_Out << "## MD5 and HMAC-MD5\n\n"
              << "`MD5_Hash` beside OpenSSL's MD5 through the EVP interface (digest fetched once, "
                 "context reused), in the same run. Ratio: the library's throughput over "
                 "OpenSSL's.\n\n"
              << "| input | kovrand | OpenSSL | ratio | kovrand cycles/byte |\n"
              << "|---|---|---|---|---|\n";
        // Each pair holds the size twice: as the text that ends the benchmark's name and as the
        // number of bytes for the rates. The two must agree, or the throughput would be wrong
        // without any gap to show it.
        for (const auto &[strArg, dBytes] : std::vector<std::pair<std::string, double>>{
                 {"64", 64}, {"1024", 1024}, {"1048576", kMiB}}) {
            const auto ours = Cpu("MD5/kovrand/" + strArg);
            const auto theirs = Cpu("MD5/OpenSSL/" + strArg);
            // The last cell is time x clock / bytes: 1600 ns for 1024 bytes at 3 cycles per ns are
            // 4800 / 1024 = 4.69 cycles per byte. It needs both a time and a known clock.
            m_Out << "| "
                  << (dBytes >= kMiB   ? "1 MiB"
                      : dBytes >= 1024 ? "1 KiB"
                                       : "64 B")
                  << " | " << Rate(ours, dBytes) << " | " << Rate(theirs, dBytes) << " | "
                  << Ratio(Div(theirs, ours)) << " | "
                  << (ours && CyclesPerNs() > 0 ? Format("%.2f", *ours * CyclesPerNs() / dBytes)
                                                : "n/a")
                  << " |\n";
        }
        const auto ours = Cpu("HMAC_MD5/kovrand");
        const auto theirs = Cpu("HMAC_MD5/OpenSSL");
        m_Out << "\n`MD5_HMAC` per call (16-byte key, 64-byte message) beside OpenSSL's HMAC "
                 "(`EVP_MAC`, fetched once, the key set on every call); ratio: OpenSSL's time over "
                 "the library's:\n\n"
              << "| | kovrand | OpenSSL | ratio |\n|---|---|---|---|\n"
              << "| HMAC-MD5, one call | " << Time(ours) << " | " << Time(theirs) << " | "
              << Ratio(Div(theirs, ours)) << " |\n\n";
    }

    // Writes six rows, one for each mode and direction. The 64-byte column shows the cost of a
    // short call, the 1 MiB column the steady rate that the speed-up is taken from.
    void Cipher()
    {
        m_Out << "## Cipher engine\n\n"
              << "`CTeaCipher::Encrypt` and `Decrypt` with the host key, out of place. The "
                 "one-block path is the engine's former way, every block through the one-block "
                 "function in turn (measured here through the public `EncryptBlock` and "
                 "`DecryptBlock`); it is what CBC and CFB encryption still do, since each of "
                 "their blocks needs the one before.\n\n"
              << "| mode | direction | 64 B | 1 MiB | one-block path, 1 MiB | speed-up |\n"
              << "|---|---|---|---|---|---|\n";
        for (const char *szMode : {"ECB", "CBC", "CFB"})
            for (const char *szDir : {"Encrypt", "Decrypt"}) {
                const std::string strKey = std::string(szMode) + "/" + szDir;
                // False for the two chained encryptions. They have no second path to compare with,
                // so their rows get fixed text instead of a one-block figure and a speed-up.
                const bool bFast = strKey != "CBC/Encrypt" && strKey != "CFB/Encrypt";
                const auto small = Cpu("Cipher/" + strKey + "/64");
                const auto large = Cpu("Cipher/" + strKey + "/1048576");
                m_Out << "| " << szMode << " | " << szDir << " | " << Time(small) << " ("
                      << Rate(small, 64) << ") | " << Rate(large, kMiB) << " | "
                      << (bFast ? Rate(Cpu("OneBlock/" + strKey + "/1048576"), kMiB)
                                : std::string("(this is it)"))
                      << " | " << (bFast ? Ratio(Speedup(strKey)) : std::string("1x (serial)"))
                      << " |\n";
            }
        m_Out << "\n";
    }

    // Sets the text interface against its two parts, cipher and hexadecimal conversion, and then
    // adds a paragraph for each token operation whose name begins with "TokenTEA".
    void Tea()
    {
        const auto enc = Cpu("TEA/Encrypt/1024");
        const auto dec = Cpu("TEA/Decrypt/1024");
        // ECB over the same 1 KiB is the yardstick here and in Targets, so the ratios of both
        // sections agree.
        const auto cipherEnc = Cpu("Cipher/ECB/Encrypt/1024");
        const auto cipherDec = Cpu("Cipher/ECB/Decrypt/1024");
        m_Out << "## TEA entry points\n\n"
              << "`TEA` on 1 KiB of plaintext (2048 characters of text), the cipher alone on the "
                 "same 1 KiB in ECB, and the hexadecimal conversion alone:\n\n"
              << "| | TEA | cipher alone | hex alone | TEA over the cipher |\n"
              << "|---|---|---|---|---|\n"
              << "| encrypt (bytes to text) | " << Time(enc) << " | " << Time(cipherEnc) << " | "
              << Time(Cpu("Hex/Encode/1024")) << " | " << Ratio(Div(enc, cipherEnc)) << " |\n"
              << "| decrypt (text to bytes) | " << Time(dec) << " | " << Time(cipherDec) << " | "
              << Time(Cpu("Hex/Decode/1024")) << " | " << Ratio(Div(dec, cipherDec)) << " |\n\n";

        for (const OPERATION &operation : Operations()) {
            const std::string strName = operation.szName;
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix. Operations with other names are passed over.
            if (strName.rfind("TokenTEA", 0) != 0)
                continue;
            // The direction is read from the operation's name, so a decrypting operation must have
            // "Decrypt" in it to be described as one.
            const bool bDecrypt = strName.find("Decrypt") != std::string::npos;
            const auto live = CallTime("Live/", operation);
            const auto library = CallTime("Library/", operation);
            // The token's share is always read as CPU time, whichever clock CallTime picks for the
            // operation.
            const auto token = Cpu("Token/" + strName);
            // Counted in the "Live/" run; it is printed beside the operation's target and also
            // divides the library's time into a cost per exchange.
            const auto exchanges = Counter("Live/" + strName, "exchanges");
            m_Out << "`kovr_TEA` " << (bDecrypt ? "decrypting" : "encrypting")
                  << " 1 KiB with the key of a token slot on the virtual token: "
                  << Count(exchanges) << " exchanges (" << operation.qwTarget
                  << ": one per block after the context check, the security state and the key "
                     "table). With the virtual platform and token "
                  << Time(live) << "; the virtual token's share " << Time(token)
                  << "; the library alone " << Time(library) << " ("
                  << Time(Div(library, exchanges))
                  << " per exchange). On a link of 1 ms per "
                     "transfer the call takes "
                  << Time(Real("Link1ms/" + strName)) << ".\n\n";
        }
    }

    // Shows wall and CPU time side by side, since a file call also waits for the file system. The
    // ratios use CPU time only, through the same two methods as Targets.
    void Files()
    {
        m_Out << "## File operations\n\n"
              << "`EncryptFile` and `DecryptFile` of a 64 MiB file in each mode (the output "
                 "replaces the file of the previous call), the cipher alone over the same bytes "
                 "in memory in 384-byte chunks, and the same reading and writing without the "
                 "cipher: once through the file path's own streams and chunks "
                 "(`CDoubleBuffering`, an output that replaces its target), once through plain "
                 "streams in 1 MiB pieces, the floor of what reading and writing the file "
                 "costs. CPU time is the process's own work, kernel included; wall time adds "
                 "what the file system makes it wait for.\n\n"
              << "| mode | direction | file op, wall | file op, CPU | cipher alone | file over "
                 "cipher | file over cipher + plain I/O |\n"
              << "|---|---|---|---|---|---|---|\n";
        for (const char *szMode : {"ECB", "CBC", "CFB"})
            for (const char *szDir : {"Encrypt", "Decrypt"}) {
                // Here the direction comes before the mode, giving "File/DecryptFile/CFB"; the
                // cipher's name on the next line has them the other way round.
                const std::string strFile = std::string("File/") + szDir + "File/" + szMode;
                const auto alone = Cpu(std::string("File/CipherAlone/") + szMode + "/" + szDir);
                // The rate in the first cell is worked out from wall time, so it is the speed a
                // user sees, while the cipher's rate comes from its CPU time.
                m_Out << "| " << szMode << " | " << szDir << " | " << Time(Real(strFile)) << " ("
                      << Rate(Real(strFile), kFileBytes) << ") | " << Time(Cpu(strFile)) << " | "
                      << Time(alone) << " (" << Rate(alone, kFileBytes) << ") | "
                      << Ratio(FileOverCipher(szMode, szDir)) << " | "
                      << Ratio(FileOverCipherAndIo(szMode, szDir)) << " |\n";
            }
        // The second table splits off the cost of reading and writing. Its plain-stream CPU figure
        // is the one that FileOverCipherAndIo adds to the cipher.
        m_Out << "\n| reading and writing 64 MiB without the cipher | wall | CPU |\n|---|---|---|\n"
              << "| the file path's own streams (" << kPieceKiB
              << " KiB pieces) and 384-byte chunks | " << Time(Real("File/Copy/Chunked")) << " | "
              << Time(Cpu("File/Copy/Chunked")) << " |\n"
              << "| plain streams, 1 MiB pieces | " << Time(Real("File/Copy/Streams")) << " | "
              << Time(Cpu("File/Copy/Streams")) << " |\n\n";
    }

    // Writes the rows for one of the two tables in Exchanges. The eleven cells here must keep the
    // order and number of the header written there just before the call, as Markdown pairs them by
    // position alone.
    void ExchangeRows(const std::vector<OPERATION> &operations)
    {
        for (const OPERATION &operation : operations) {
            const std::string strName = operation.szName;
            const auto exchanges = Counter("Live/" + strName, "exchanges");
            const auto library = CallTime("Library/", operation);
            // Stays "n/a" when the operation was not counted, so that a gap does not read as a
            // missed target.
            std::string strVerdict = "n/a";
            // Rounds as Targets does, so that a row and the summary cannot disagree about the same
            // count. Equal to the target still counts as met.
            if (exchanges)
                strVerdict = std::llround(*exchanges) <= std::int64_t(operation.qwTarget)
                                 ? std::string("met")
                                 : std::string("**not met**");
            // The two earlier counts go through Earlier, which shows a dash for 0, whereas the
            // measured count shows 0 as a number and only a missing one as "n/a".
            m_Out << "| " << strName << " | " << Earlier(operation.qwFirst) << " | "
                  << Earlier(operation.qwFormer) << " | " << Count(exchanges) << " | "
                  << operation.qwFloor << " | at most " << operation.qwTarget << " | " << strVerdict
                  << " | " << Time(CallTime("Live/", operation)) << " | "
                  << Time(Cpu("Token/" + strName)) << " | " << Time(library) << " | "
                  << Time(Div(library, exchanges)) << " |\n";
        }
    }

    // Explains the columns once, then writes one table for the commands and one for the
    // operations. Each header has to come directly before its ExchangeRows call: a line of other
    // text between them would end the table.
    void Exchanges()
    {
        m_Out << "## Token exchanges: host cost\n\n"
              << "Each command and operation on a virtual token that answers at once. "
                 "*Exchanges* are counted by the virtual platform (`ExchangeCount()`) for one "
                 "call; *first* is the count of the same call before file-system operations "
                 "went through one write-back (each block write a rewrite of its area, each "
                 "unit reading its block again), *former* the count before an area's rewrite "
                 "served as the operation's reads of that area and inner steps stopped being "
                 "exports, *floor* what the token's protocol needs for the call (below), "
                 "*target* the most it may take now. *Live* is "
                 "the time of the library, the virtual HID platform and the virtual token "
                 "together; *token* is the virtual token's share alone (`CVirtualToken::Process` "
                 "over the requests of one call); *library* is the library alone: the virtual "
                 "platform's reply hook answers from a recording of the same call, so no token "
                 "is counted (only the platform's handle lookup and a 69-byte compare and copy "
                 "per exchange). Commands are timed by Google Benchmark (CPU time). Operations "
                 "are timed around the call itself, since the ones that change the file system "
                 "are put back by an unmeasured step before or after each call; neither host "
                 "blocks, so that time is the call's work. ContextCheck is `kovr_Cleanup`, the "
                 "check alone; Open's library time includes making the device table and the "
                 "enumeration, which send no exchange.\n\n"
              << "| command | first | former | exchanges | floor | target | | live | token | "
                 "library | "
                 "library per exchange |\n|---|---|---|---|---|---|---|---|---|---|---|\n";
        ExchangeRows(Commands());
        m_Out << "\nOperations through the C API (a data file of 480 bytes: 482 stored bytes in "
                 "31 units, the whole open pool, levels 0; a protected file of 100 bytes: 7 units "
                 "of area 3, levels 1; the initialisation of a factory-formatted token):\n\n"
              << "| operation | first | former | exchanges | floor | target | | live | token | "
                 "library | "
                 "library per exchange |\n|---|---|---|---|---|---|---|---|---|---|---|\n";
        ExchangeRows(Operations());
        m_Out << "\nThe counts: one exchange per command; a rewrite of an area is 18 (command "
                 "7, eight reads, eight writes, command 7), and its own reads are where an "
                 "operation's bytes meet the rest of the area, so an area the operation changes "
                 "is read by nothing else; a rewrite whose reads show that nothing changes stops "
                 "there (9) and is never completed; an area the operation only reads costs one "
                 "read per block it needs; every export checks the context once, and inner steps "
                 "(the listing's re-selection, the walk over directory ids, initialisation's "
                 "file calls) work on the context's cache. Open: the eight blocks of area 1. "
                 "List (root entry, file 1, end of list): 1 + 2 + 1. Create (480 bytes): check, "
                 "security state, a rewrite of area 2 (stored size and fill) and of area 1 "
                 "(units, free count, entry). Write of 480 bytes: check and one rewrite. Read of "
                 "480 bytes: check, eight reads. Delete: check, security state, a rewrite of "
                 "area 1, then one of area 2 that overwrites the file's units. Initialisation: "
                 "check, status, codes, security state, a rewrite of area 2 (erased, with the "
                 "system files) and of area 1; areas 3 and 4 of a factory token already hold "
                 "0xFF, which their rewrites' reads show (9 each; the floor counts 8, the reads "
                 "alone). CreateDir: check, a rewrite of area 1, and the change back to the root "
                 "(a check); with picked ids the same, 97 times, where the walk once entered "
                 "every id in use by the export (22 + k for the k-th).\n\n";
    }

    // Shows what the handle lookup costs with few and with many live contexts, and how much of a
    // short call it makes up.
    void LiveContexts()
    {
        // Read once, as every row is divided by it. If it is missing, the lookups are still shown
        // and only their shares become "n/a".
        const auto check = Cpu("Library/ContextCheck");
        m_Out << "## The live-contexts check\n\n"
              << "Every export that takes a context first looks its handle up in the process's "
                 "table of live contexts (one lookup under one lock), so that a deleted handle "
                 "or a pointer that was never a context is refused untouched. *Lookup* is that "
                 "lookup alone with so many contexts live; *share* sets it against the library's "
                 "time for the context check (`kovr_Cleanup` on an open token, one exchange).\n\n"
              << "| live contexts | lookup | share of the context check |\n|---|---|---|\n";
        // These are the ends of benchmark names as well as the first column, so they must be
        // spelled as registered.
        for (const char *szCount : {"1", "32", "1024"}) {
            const auto lookup = Cpu(std::string("LiveContexts/Lookup/") + szCount);
            // A lookup of 20 ns against a check of 500 ns is 0.04, shown as "4.0%".
            m_Out << "| " << szCount << " | " << Time(lookup) << " | " << Share(Div(lookup, check))
                  << " |\n";
        }
        m_Out << "\nA call on a deleted handle, refused after the lookup: "
              << Time(Cpu("LiveContexts/RefusedCall")) << ".\n\n";
    }

    // Repeats the operations with a delay on each transfer, so the number of exchanges decides the
    // time and the host's work hardly counts.
    void Link()
    {
        m_Out << "## On a 1 ms link\n\n"
              << "The same operations with every feature-report transfer taking 1 ms "
                 "(`CVirtualHidPlatform::SetTransferLatency(1000)`: a request and a reply per "
                 "exchange), wall time of one call: what a user waits for. The benchmark program "
                 "sets "
                 "its timer slack to 1 ns (`PR_SET_TIMERSLACK`), so that the kernel does not "
                 "stretch every 1 ms sleep by its default 50 µs.\n\n"
              << "| operation | former exchanges | exchanges | floor | target | wall time | per "
                 "exchange |\n|---|---|---|---|---|---|---|\n";
        for (const OPERATION &operation : Operations()) {
            const std::string strName = std::string("Link1ms/") + operation.szName;
            // The count comes from the delayed run itself, so time and divisor in the last cell
            // belong to the same call.
            const auto exchanges = Counter(strName, "exchanges");
            // Wall time for all operations, whatever CallTime would choose, because the delay is
            // spent sleeping.
            const auto wall = Real(strName);
            // Two transfers of 1 ms make about 2 ms the least an exchange can take: 38 exchanges
            // in 80 ms come to 2.11 ms each, and the part above 2 ms is overhead.
            m_Out << "| " << operation.szName << " | " << Earlier(operation.qwFormer) << " | "
                  << Count(exchanges) << " | " << operation.qwFloor << " | at most "
                  << operation.qwTarget << " | " << Time(wall) << " | "
                  << Time(Div(wall, exchanges)) << " |\n";
        }
        m_Out << "\n";
    }

    // Explains the figures in prose and puts measured values of this run into the sentences. The
    // explanations are fixed text and do not follow the numbers, so a change to the measured code
    // may call for new wording here.
    void Bounds()
    {
        const auto md5 = Cpu("MD5/kovrand/1048576");
        const auto oneBlock = Cpu("OneBlock/ECB/Encrypt/1048576");
        const auto fast = Cpu("Cipher/ECB/Encrypt/1048576");
        // 0 if the clock is unknown; the cycle figures in the text then become "n/a".
        const double dCpn = CyclesPerNs();
        // Turns the time for 1 MiB into cycles per cipher block: 1048576 / 8 = 131072 blocks, so
        // 4194304 ns at 3 cycles per ns are 96 cycles per block.
        auto cyclesPerBlock = [&](std::optional<double> ns) {
            return ns && dCpn > 0 ? Format("%.0f", *ns * dCpn / (kMiB / 8)) : std::string("n/a");
        };
        // One long chain of output in which text and figures alternate. The values stand inside
        // brackets or in the middle of a sentence, so a missing one leaves "n/a" there and the
        // sentence still reads on.
        m_Out << "## What bounds each figure\n\n"
              << "- **MD5** is bound by the chain through each step: the round function of the "
                 "new b, an addition, the rotation and the last addition wait for each other, "
                 "64 steps per 64-byte block ("
              << (md5 && dCpn > 0 ? Format("%.2f", *md5 * dCpn / kMiB) : std::string("n/a"))
              << " cycles per byte here). The message word and the constant are added off that "
                 "chain, and in the second round the half of G that does not depend on b as "
                 "well; OpenSSL's assembly is bound by the same chain, hence a ratio near 1. "
                 "Short inputs and HMAC-MD5 are bound by the padding block and, for HMAC, by "
                 "four compressions per call (key blocks, message, outer digest); OpenSSL's EVP "
                 "layer adds its own dispatch on top.\n"
              << "- **The cipher, one block at a time**, is bound by latency: each of the 64 "
                 "half-rounds of a block needs the one before ("
              << cyclesPerBlock(oneBlock)
              << " cycles per block here). CBC and CFB encryption stay there, since every block "
                 "needs the previous ciphertext. **Several blocks at once** (ECB, CBC and CFB "
                 "decryption) are bound by throughput: two four-lane vectors, eight blocks in "
                 "flight ("
              << cyclesPerBlock(fast)
              << " cycles per block). The lanes are 128-bit vectors: SSE2 on x86-64; the "
                 "32-bit Windows build compiles the same functions for SSE2 and uses them when "
                 "the processor has it; a target without SIMD registers takes the blocks one at "
                 "a time. Eight-lane AVX2 would roughly double the figure on processors that "
                 "have it; it is left out to keep one vector path per target.\n"
              << "- **TEA on 1 KiB** is the cipher; the rest, hexadecimal text sixteen bytes at "
                 "a time, the copy into the work area and its clearing, costs a few hundred "
                 "nanoseconds. `kovr_TEA` is bound by the exchanges: one per 8-byte block.\n"
              << "- **The file operations'** CPU time is the cipher plus the kernel's work of "
                 "reading and writing the file (the plain-stream copy is its floor; the file "
                 "path's streams move "
              << kPieceKiB << " KiB per system call). For the fast modes that floor ("
              << Time(Cpu("File/Copy/Streams")) << " here) is "
              << Percent(Div(Cpu("File/Copy/Streams"), Cpu("File/CipherAlone/ECB/Encrypt")))
              << " of the cipher's own time, which is what keeps the file path above 1.2x "
                 "the cipher alone there: almost all of it is the kernel copying the bytes "
                 "and keeping the file system's books, and the library starts no threads that "
                 "could overlap it with the cipher. Against the cipher plus that floor the "
                 "path's own overhead (the double buffer's chunks, a cipher call per 384 "
                 "bytes) is small. Wall time adds the file system: an output renamed over an "
                 "existing file makes it write the new file out at once.\n"
              << "- **Token exchanges**: the library's own work per exchange is building the "
                 "69-byte frame and its check byte, three calls into the HID services, mapping "
                 "the status and clearing both frames: tens of nanoseconds, below the virtual "
                 "token's own share and far below any real transfer. What a user waits for is "
                 "the link: on 1 ms per transfer every exchange costs 2 ms and the host's part "
                 "vanishes. The counts are the token protocol's: a rewrite of an area is 18 "
                 "exchanges, and an operation rewrites each area it changes once and reads "
                 "nothing of it beside the rewrite's own reads, so the rewrites dominate; "
                 "nothing but the listing grows with the number of entries (see the table "
                 "of cost against entries).\n\n";
    }

    // Lists the benchmarks that reported an error, so that the gaps they leave in the tables above
    // can be explained. It comes last on the page.
    void Failures()
    {
        const auto failures = m_Results.Failures();
        // Without failures the heading is left out too.
        if (failures.empty())
            return;
        m_Out << "## Benchmarks that failed in this run\n\n";
        for (const auto &[strName, strMessage] : failures)
            m_Out << "- `" << strName << "`: " << strMessage << "\n";
        m_Out << "\n";
    }

    // All three are references: the stream, the results and the machine's description belong to
    // the caller and must outlive the report. WriteReport meets this by using the object within a
    // single expression.
    std::ostream &m_Out;
    const CResultCollector &m_Results;
    const MACHINE &m_Machine;
};

} // namespace

// The one entry point for callers. The report object is a temporary that lives until Write
// returns, and the stream is neither closed nor checked for errors here.
void WriteReport(std::ostream &out, const CResultCollector &results, const MACHINE &machine)
{
    CReport(out, results, machine).Write();
}

} // namespace kovrand::bench
