// The workspace's results as the distance plot reads them.
#pragma once

#include "plot/DistancePlot.h"
#include "workspace/Workspace.h"

namespace ovalis {

inline PlotInputs PlotInputsOf(Workspace& ws)
{
    PlotInputs in;
    in.SpecimenCount = ws.SpecimenCount;
    in.ProcrustesD = ws.ProcrustesD.get();
    in.TangentD = ws.TangentD.get();
    in.ProcrustesDToRef = ws.ProcrustesDToRef.get();
    in.TangentDToRef = ws.TangentDToRef.get();
    in.DistanceExtents = &ws.DistanceExtents;
    in.RegressionSlope = ws.RegressionSlope;
    in.RegressionIntercept = ws.RegressionIntercept;
    in.Specimens = ws.DataSet.get();
    if (ws.Pairs) {
        // Without the matrices: the pairs streamed again where a drawing
        // needs them.
        in.Marks = ws.PlotMarks;
        in.MarkPairs = [&ws](const PixelMap& map, PairMarking marking) { return ws.MarkPairs(map, marking); };
        in.PairDistances = [&ws](std::int32_t i, std::int32_t j) {
            return std::pair{ws.Pairs->ProcrustesDistance(i, j), ws.Pairs->TangentDistance(i, j)};
        };
    }
    return in;
}

} // namespace ovalis
