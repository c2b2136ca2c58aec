// The stop request: a handler that only records the signal (all a handler
// may safely do), read by the run between trials.
#include "signals.h"

#include <csignal>

namespace vornax {

namespace {
volatile std::sig_atomic_t requested = 0;
int seen = 0;  // the request as the run last read it
const int stopsignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];
bool caught = false;

extern "C" void onstopsignal(int sig)
{
  if (requested != 0) {
    // A second signal while stopping: its usual effect, now. signal and
    // raise are both safe in a handler.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  requested = sig;
}
}  // namespace

void catchstopsignals()
{
  if (caught) return;
  struct sigaction action {};
  action.sa_handler = onstopsignal;
  sigemptyset(&action.sa_mask);
  // Writes under way go on rather than fail with EINTR.
  action.sa_flags = SA_RESTART;
  for (int k = 0; k < 3; ++k) {
    sigaction(stopsignals[k], nullptr, &previous[k]);
    // A signal the program was started to ignore (nohup) stays ignored.
    if (previous[k].sa_handler != SIG_IGN) sigaction(stopsignals[k], &action, nullptr);
  }
  caught = true;
}

int stopsignal()
{
  seen = requested;
  return seen;
}

void releasestopsignals()
{
  if (!caught) return;
  for (int k = 0; k < 3; ++k) sigaction(stopsignals[k], &previous[k], nullptr);
  caught = false;
  const int late = requested;
  if (late != 0 && late != seen) std::raise(late);
}

}  // namespace vornax
