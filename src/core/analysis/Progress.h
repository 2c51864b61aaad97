// The progress gauge that long analysis work drives.
#pragma once

namespace ovalis {

class GaugeDisplay {
public:
    virtual ~GaugeDisplay() = default;
    virtual void ShowGauge(bool /*visible*/) {}
    // 0..100; a display shows values outside that range as its limits.
    virtual void SetGaugePosition(int /*percent*/) {}
};

} // namespace ovalis
