// The field lists of the run's settings and counters, for the checkpoint
// and the settings line (core/archive.h tells how a field list is walked).
// The words common to every run are listed here; each move's own stand
// beside its records (moves.h for the cluster trial, volume.h for the volume
// trial) and are called in version 1's order, in which the cluster move's
// settings stand between two runs of common ones and a later move's words
// follow the common ones.
#pragma once

#include <cstdint>

#include "../core/archive.h"
#include "runrecords.h"

namespace vornax {

// ---------------------------------------------------------------- settings

// The run's length, frames and temperature. The spans of the reals are
// those the command file's reader and the validation let through; the
// checker holds a checkpoint's values to them.
template <class Ar, class R, recordof<R, MCRunSettings> = 0>
bool commonsettingsfirst(Ar& ar, R& s)
{
  return ar.label("mctrials") && ar.integer(s.mctrials, 0, INT32_MAX) && ar.label("mcfreq") &&
         ar.integer(s.mcfreq, 1, INT32_MAX) && ar.label("mct") && ar.real(s.mct, positive) &&
         ar.label("gasconst") && ar.real(s.gasconst, positive);
}

// The overlap groups, the log, the RDFs, the frames' names, the seed, the
// clash test and the checkpoint interval.
template <class Ar, class R, recordof<R, MCRunSettings> = 0>
bool commonsettingslast(Ar& ar, R& s)
{
  return ar.label("overlaps") && ar.flag(s.doOverlaps) && ar.label("log") && ar.flag(s.dolog) &&
         ar.label("logfreq") && ar.integer(s.logfreq, 1, INT32_MAX) && ar.label("rdf") && ar.flag(s.doRDF) &&
         ar.label("rdfbin") && ar.real(s.RDFbin, positive) && ar.label("rdfmax") &&
         ar.real(s.RDFmax, positive) &&
         ar.label("mcname") && ar.text(s.mcname) && ar.label("seed") &&
         ar.integer(s.seed, INT64_MIN + 1, INT64_MAX) && ar.label("maxradius") &&
         ar.real(s.maxradius, nonnegative) &&
         ar.label("mcvdwtol") && ar.real(s.mcvdwtol) && ar.label("checkpoint") &&
         ar.integer(s.checkpointfreq, 0, INT32_MAX);
}

// The settings line: one line, the same for the same settings bit for bit.
template <class Ar, class R, recordof<R, MCRunSettings> = 0>
bool fields(Ar& ar, R& s)
{
  return ar.label("settings") && commonsettingsfirst(ar, s) && fields(ar, s.cluster) &&
         commonsettingslast(ar, s) && fields(ar, s.volume) && fields(ar, s.guests);
}

// ---------------------------------------------------------------- counters

// The trial counters and the cluster trial's move counts, the energy as the
// run has summed it and the calendar seconds of its first start.
template <class Ar, class R, recordof<R, MCRunState> = 0>
bool commoncounters(Ar& ar, R& st)
{
  return ar.label("counters") && ar.integer(st.tried, 0, INT32_MAX) && ar.integer(st.accepted, 0, INT32_MAX) &&
         ar.integer(st.rejected, 0, INT32_MAX) && ar.integer(st.clashrejected, 0, INT32_MAX) &&
         ar.integer(st.linkrejected, 0, INT32_MAX) && movecountfields(ar, st.cluster) && ar.endline() &&
         ar.label("energy") && ar.real(st.oldenergy) && ar.endline() && ar.label("start") &&
         ar.integer(st.starttime, INT64_MIN + 1, INT64_MAX) && ar.endline() &&
         ar.check([&] { return st.accepted + static_cast<std::int64_t>(st.rejected) == st.tried; }, "counters");
}

// One list of cluster indices per cluster (checked against the clusters
// once the structure is read), and one flag per atom.
template <class Ar, class R, recordof<R, MCRunState> = 0>
bool overlapfields(Ar& ar, R& st)
{
  return ar.label("overlap") &&
         ar.rows(st.overlapArray, [&](auto& row) { return ar.ints(row, 0, INT32_MAX) && ar.endline(); }) &&
         ar.label("filter") && ar.flags(st.overlapFilter) && ar.endline();
}

// volume: the run makes volume trials, whose counters are then written.
template <class Ar, class R, recordof<R, MCRunState> = 0>
bool fields(Ar& ar, R& st, bool volume)
{
  ar.clear(st);
  return commoncounters(ar, st) && fields(ar, st.volume, volume, st.tried) && groupfields(ar, st.cluster) &&
         overlapfields(ar, st) && fields(ar, st.cellstats) && fields(ar, st.guests);
}

}  // namespace vornax
