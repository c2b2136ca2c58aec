// The field lists of the run's settings and counters, for the checkpoint
// and the settings line (core/archive.h tells how a field list is walked).
// One function per concern, so that each can stand beside the record of its
// move: the settings common to every run, the cluster move's, the volume
// trials'; the common counters, the volume trials', the collective groups,
// the overlap array and filter. The order of the words is version 1's, in
// which the cluster move's settings stand between two runs of common ones.
#pragma once

#include <cstdint>

#include "../core/archive.h"
#include "run.h"

namespace vornax {

// ---------------------------------------------------------------- settings

// The run's length, frames and temperature. The spans of the reals are
// those the command file's reader and the validation let through; the
// checker holds a checkpoint's values to them.
template <class Ar, recordof<MCRunSettings> R>
bool commonsettingsfirst(Ar& ar, R& s)
{
  return ar.label("mctrials") && ar.integer(s.mctrials, 0, INT32_MAX) && ar.label("mcfreq") &&
         ar.integer(s.mcfreq, 1, INT32_MAX) && ar.label("mct") && ar.real(s.mct, positive) && ar.label("gasconst") &&
         ar.real(s.gasconst, positive);
}

template <class Ar, recordof<MCRunSettings> R>
bool clustermovesettings(Ar& ar, R& s)
{
  return ar.label("smallmoves") && ar.flag(s.use_small_move) && ar.label("bigprob") &&
         ar.real(s.bigprob, nonnegative) && ar.label("smallprob") && ar.real(s.smallprob, nonnegative) &&
         ar.label("smallmovesize") && ar.real(s.smallmovesize, nonnegative) &&
         ar.label("collective") && ar.flag(s.doCollective) && ar.label("pcollective") &&
         ar.real(s.pCollective, probability) && ar.label("plink") && ar.real(s.pLink, probability) && ar.label("overlaps") && ar.flag(s.doOverlaps);
}

// The log, the RDFs, the frames' names, the seed, the clash test and the
// checkpoint interval (held beside the settings, not in them).
template <class Ar, recordof<MCRunSettings> R, class F>
bool commonsettingslast(Ar& ar, R& s, F& checkpointfreq)
{
  return ar.label("log") && ar.flag(s.dolog) && ar.label("logfreq") && ar.integer(s.logfreq, 1, INT32_MAX) &&
         ar.label("rdf") && ar.flag(s.doRDF) && ar.label("rdfbin") && ar.real(s.RDFbin, positive) && ar.label("rdfmax") &&
         ar.real(s.RDFmax, positive) && ar.label("mcname") && ar.text(s.mcname) && ar.label("seed") &&
         ar.integer(s.seed, INT64_MIN + 1, INT64_MAX) && ar.label("maxradius") && ar.real(s.maxradius, nonnegative) &&
         ar.label("mcvdwtol") && ar.real(s.mcvdwtol) && ar.label("checkpoint") &&
         ar.integer(checkpointfreq, 0, INT32_MAX);
}

// Present only when the run makes volume trials, so a checkpoint of a run
// without them is what it was before they existed.
template <class Ar, recordof<MCRunSettings> R>
bool volumesettings(Ar& ar, R& s)
{
  if (!ar.optional("volume", s.doVolume)) return ar.ok();
  return ar.label("pressure") && ar.real(s.pressure, positive) && ar.label("step") &&
         ar.real(s.volumestep, aboveuptoone) && ar.label("weight") && ar.real(s.volumeweight, positive) &&
         ar.label("aniso") && ar.flag(s.volumeaniso) && ar.label("length") && ar.real(s.volumelength, positive);
}

// The settings line: one line, the same for the same settings bit for bit.
template <class Ar, recordof<MCRunSettings> R, class F>
bool fields(Ar& ar, R& s, F& checkpointfreq)
{
  return ar.label("settings") && commonsettingsfirst(ar, s) && clustermovesettings(ar, s) &&
         commonsettingslast(ar, s, checkpointfreq) && volumesettings(ar, s);
}

// ---------------------------------------------------------------- counters

// The trial counters and move counts, the energy as the run has summed it
// and the calendar seconds of its first start.
template <class Ar, recordof<MCRunState> R>
bool commoncounters(Ar& ar, R& st)
{
  return ar.label("counters") && ar.integer(st.tried, 0, INT32_MAX) && ar.integer(st.accepted, 0, INT32_MAX) &&
         ar.integer(st.rejected, 0, INT32_MAX) && ar.integer(st.clashrejected, 0, INT32_MAX) &&
         ar.integer(st.linkrejected, 0, INT32_MAX) && ar.integer(st.bigmoves, 0, INT64_MAX) &&
         ar.integer(st.smallmoves, 0, INT64_MAX) && ar.endline() && ar.label("energy") && ar.real(st.oldenergy) &&
         ar.endline() && ar.label("start") && ar.integer(st.starttime, INT64_MIN + 1, INT64_MAX) && ar.endline() &&
         ar.check([&] { return st.accepted + static_cast<std::int64_t>(st.rejected) == st.tried; }, "counters");
}

// Written only for a run with volume trials; they are part of the totals.
template <class Ar, recordof<MCRunState> R>
bool volumecounters(Ar& ar, R& st, bool volume)
{
  const bool read = !volume || (ar.label("volumetrials") && ar.integer(st.volumetried, 0, INT32_MAX) &&
                                ar.integer(st.volumeaccepted, 0, INT32_MAX) &&
                                ar.integer(st.volumeclash, 0, INT32_MAX) &&
                                ar.integer(st.volumecell, 0, INT32_MAX) && ar.endline());
  return read && ar.check(
                     [&] {
                       return st.volumeaccepted + static_cast<std::int64_t>(st.volumeclash) + st.volumecell <=
                                  st.volumetried &&
                              st.volumetried <= st.tried;
                     },
                     "volumetrials");
}

// Collective trials made and accepted per group size (entry 0 unused).
template <class Ar, recordof<MCRunState> R>
bool collectivegroups(Ar& ar, R& st)
{
  return ar.label("groupsmade") && ar.ints(st.groupsMade, 0, INT32_MAX) && ar.endline() &&
         ar.label("groupsaccepted") && ar.ints(st.groupsAccepted, 0, INT32_MAX) && ar.endline() &&
         ar.check([&] { return st.groupsMade.size() == st.groupsAccepted.size(); }, "groupsaccepted");
}

// One list of cluster indices per cluster (checked against the clusters
// once the structure is read), and one flag per atom.
template <class Ar, recordof<MCRunState> R>
bool overlapfields(Ar& ar, R& st)
{
  return ar.label("overlap") &&
         ar.rows(st.overlapArray, [&](auto& row) { return ar.ints(row, 0, INT32_MAX) && ar.endline(); }) &&
         ar.label("filter") && ar.flags(st.overlapFilter) && ar.endline();
}

template <class Ar, recordof<MCRunState> R>
bool fields(Ar& ar, R& st, bool volume)
{
  ar.clear(st);
  return commoncounters(ar, st) && volumecounters(ar, st, volume) && collectivegroups(ar, st) &&
         overlapfields(ar, st);
}

}  // namespace vornax
