// The stop signals as a unit: caught only between catchstopsignals and
// releasestopsignals, a first signal only recorded, a second while stopping
// taking its usual effect at once, a late one raised again on release.
#include <gtest/gtest.h>

#include <csignal>

#include <vornax/app/signals.h>

using namespace vornax;

TEST(StopSignals, FirstIsRecordedSecondEndsAtOnce)
{
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          std::signal(sig, SIG_DFL);
          catchstopsignals();
          std::raise(sig);
          if (stopsignal() != sig) std::_Exit(3);
          std::raise(sig);  // ends here, by the signal
          std::_Exit(4);
        },
        testing::KilledBySignal(sig), "");
  }
}

TEST(StopSignals, UsualEffectOutsideTheRunAndALateSignalIsNotLost)
{
  // After release the signal kills as before.
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, SIG_DFL);
        catchstopsignals();
        if (stopsignal() != 0) std::_Exit(3);
        releasestopsignals();
        std::raise(SIGTERM);
        std::_Exit(4);
      },
      testing::KilledBySignal(SIGTERM), "");
  // A signal after the run's last look is raised again on release.
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_DFL);
        catchstopsignals();
        std::raise(SIGHUP);
        releasestopsignals();
        std::_Exit(4);
      },
      testing::KilledBySignal(SIGHUP), "");
  // One the run has seen is not: the driver ends with 128 + signal instead.
  EXPECT_EXIT(
      {
        std::signal(SIGINT, SIG_DFL);
        catchstopsignals();
        std::raise(SIGINT);
        const int seen = stopsignal();
        releasestopsignals();
        std::_Exit(128 + seen);
      },
      testing::ExitedWithCode(128 + SIGINT), "");
  // A signal ignored at start (nohup) stays ignored during the run.
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        catchstopsignals();
        std::raise(SIGHUP);
        const int seen = stopsignal();
        releasestopsignals();
        std::_Exit(seen == 0 ? 5 : 6);
      },
      testing::ExitedWithCode(5), "");
}
