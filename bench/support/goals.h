#pragma once

// A benchmark's goals. Each figure that has one is printed with the
// verdict this gives ("met" or "MISSED"), and a benchmark that missed any
// ends with a status other than 0, so that scripts/bench and whoever runs
// a benchmark alone see it:
//
//   std::printf("... (goal < 0.5 s: %s)\n", nivra_bench::Goals::verdict(used < 0.5));
//   return nivra_bench::Goals::exitStatus();

namespace nivra_bench {

class Goals
{
public:
    // "met" or "MISSED"; a miss is remembered for the exit status.
    static const char* verdict(bool met)
    {
        if (!met)
            missed() = true;
        return met ? "met" : "MISSED";
    }

    static bool anyMissed() { return missed(); }

    // The status a benchmark's main() returns: `status` when it failed
    // otherwise, 1 when a goal was missed, else 0.
    static int exitStatus(int status = 0) { return status != 0 ? status : (missed() ? 1 : 0); }

private:
    static bool& missed()
    {
        static bool value = false;
        return value;
    }
};

} // namespace nivra_bench
