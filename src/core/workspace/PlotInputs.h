// The workspace's results as the distance plot reads them.
#pragma once

#include "plot/DistancePlot.h"
#include "workspace/Workspace.h"

namespace ovalis {

inline PlotInputs PlotInputsOf(Workspace& ws)
{
    return {ws.SpecimenCount,       ws.ProcrustesD.get(), ws.TangentD.get(),       ws.ProcrustesDToRef.get(),
            ws.TangentDToRef.get(), &ws.DistanceExtents,  ws.RegressionSlope,      ws.RegressionIntercept,
            ws.DataSet.get()};
}

} // namespace ovalis
