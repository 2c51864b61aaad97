#include "cli/CliRunner.h"

#include "base/DateTimeFormats.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/InputText.h"
#include "base/Platform.h"
#include "base/ProgramInfo.h"
#include "base/Settings.h"
#include "plot/DistancePlot.h"
#include "plot/PlotOptions.h"
#include "plotfiles/PlotPicture.h"
#include "report/ReportHeader.h"
#include "workspace/PlotInputs.h"
#include "workspace/Workspace.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <optional>
#include <unistd.h>

namespace ovalis::cli {

namespace {

// Status text and gauge as one line on a terminal.
class TerminalDisplay : public StatusDisplay {
public:
    explicit TerminalDisplay(const Streams& s) : s_(s) {}
    ~TerminalDisplay() override { clear(); }

    void SetStatusText(const std::string& text) override
    {
        status_ = text;
        draw();
    }
    void ShowGauge(bool visible) override
    {
        gaugeVisible_ = visible;
        draw();
    }
    void SetGaugePosition(int percent) override
    {
        percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
        if (percent == gauge_)
            return;
        gauge_ = percent;
        if (gaugeVisible_)
            draw();
    }
    void clear()
    {
        if (s_.progress && drawn_) {
            s_.err << "\r" << std::string(60, ' ') << "\r" << std::flush;
            drawn_ = false;
        }
    }

private:
    void draw()
    {
        if (!s_.progress)
            return;
        std::string line = status_;
        if (gaugeVisible_)
            line.append(" ").append(std::to_string(gauge_)).append("%");
        line.resize(59, ' ');
        s_.err << "\r" << line << std::flush;
        drawn_ = true;
    }

    const Streams& s_;
    std::string status_;
    int gauge_ = 0;
    bool gaugeVisible_ = false;
    bool drawn_ = false;
};

class TerminalPlatform : public Platform {
public:
    explicit TerminalPlatform(std::ostream& err) : err_(err) {}
    // A box reports what did not stop the run by itself: a warning here.
    void ErrorBox(const std::string& message) override { err_ << WarningText(message, {}) << "\n"; }
    void ErrorBoxAt(const std::string& message, const ErrorPlace& place) override
    {
        err_ << WarningText(message, place) << "\n";
    }

private:
    std::ostream& err_;
};

class PlatformScope {
public:
    explicit PlatformScope(Platform* p) : before_(SetPlatform(p)) {}
    ~PlatformScope() { SetPlatform(before_); }

private:
    Platform* before_;
};

// The decimal character and the plot options stored in the settings file,
// read without writing to it (nothing a command-line run does is remembered).
// Settings that cannot be used leave their defaults, with a warning; so do
// margins that leave the planned picture no room.
std::unique_ptr<TOptionsOrd> readSettings(const Options& o, std::ostream& err)
{
    const TIniFile& ini = OpenIniFileAt(IniFolder(false, "") + "/" + kProgramName + ".ini");
    struct Closer {
        ~Closer() { CloseIniFile(); }
    } closer;
    if (!ini.Kept())
        err << "Warning: the settings file is not used: " << ini.NotKeptReason() << "\n";
    ApplyNumberFormats();
    std::unique_ptr<TOptionsOrd> options;
    try {
        options = std::make_unique<TOptionsOrd>(kPlotSection);
    } catch (const Error& e) {
        err << WarningText(std::string("the plot options of the settings file are not used: ") + e.what(), e.Place())
            << "\n";
        options = std::make_unique<TOptionsOrd>(std::string());
        options->name = kPlotSection;
    }
    std::vector<SettingsWarning> warnings = TakeSettingsWarnings();
    if (o.plot)
        for (SettingsWarning& w : FitMargins(*options, o.plotWidth, o.plotHeight))
            warnings.push_back(std::move(w));
    for (const SettingsWarning& w : warnings)
        err << WarningText(w.message, w.place) << "\n";
    return options;
}

} // namespace

std::string ErrorText(const std::string& message, const ErrorPlace& place)
{
    const std::string where = PlaceText(place);
    return (where.empty() ? "Error" : where) + ": " + message;
}

std::string WarningText(const std::string& message, const ErrorPlace& place)
{
    const std::string where = PlaceText(place);
    return (where.empty() ? "" : where + ": ") + "Warning: " + message;
}

void PrintReportLine(std::ostream& out, const std::string& line)
{
    if (const std::optional<std::string> heading = ReportHeading(line))
        out << "\n" << *heading << "\n";
    else
        out << line << "\n";
}

int Run(const Options& o, Streams s)
{
    TerminalPlatform platform(s.err);
    PlatformScope platformScope(&platform);
    TerminalDisplay display(s);

    // The header's date shows a four-digit year, as in the desktop report.
    WidenShortDateFormat();
    const std::unique_ptr<TOptionsOrd> plotOptions = readSettings(o, s.err);
    if (o.decimal)
        SetDecimalChar(*o.decimal);

    // The first write to standard output that fails (a full disk,
    // /dev/full) fails the run: its reason is kept.
    int outError = 0;
    auto noteOut = [&] {
        if (!s.out && outError == 0)
            outError = errno != 0 ? errno : EIO;
    };
    AddProc add;
    if (!o.quiet)
        add = [&](const std::string& line) {
            PrintReportLine(s.out, line);
            noteOut();
        };
    if (add) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        for (const std::string& line : ReportHeader(local))
            add(line);
    }

    Workspace ws(display, add);
    ws.ThreadCount = o.threads;
    // Nothing this program does needs the matrices kept: the pairs stream
    // past once for the report and the plot, and again for a matrix saved.
    // Only a plot that labels every dot draws them one by one as it goes.
    plotOptions->AxisNumbers = !o.plotPlain;
    plotOptions->EqualAspect = o.plotEqualAspect;
    plotOptions->DensityColors = o.plotDensity;
    const bool labelledPlot = o.plot && !o.plotToReference && plotOptions->LabelPoints;
    ws.Matrices = o.keepMatrices || labelledPlot ? MatrixKeeping::Keep : MatrixKeeping::Stream;
    if (labelledPlot && !o.keepMatrices)
        s.err << "Warning: the distance matrices are kept in memory: the plot labels its points "
                 "(LabelPoints in the settings file)\n";
    // One application for the layout of the plot and its drawing.
    std::optional<HeadlessApplication> pictures;
    if (o.plot)
        pictures.emplace();
    if (o.plot && !o.plotToReference)
        ws.PlannedPlot = PlotPlan{[&](const TDistanceExtents& e) {
                                      return PicturePixelMap(*o.plot, o.plotWidth, o.plotHeight, *plotOptions, e,
                                                             o.plotEqualScales);
                                  },
                                  // Density colours count the dots of each pixel.
                                  plotOptions->DensityColors ? PairMarking::Counts : PairMarking::Bits};
    auto fail = [&](const std::string& message, const ErrorPlace& place = {}) {
        display.clear();
        s.out.flush();
        s.err << ErrorText(message, place) << "\n";
        return 1;
    };
    // The data as the report and errors name them.
    const std::string dataName = SampleName(o.dataFiles);
    try {
        ws.Reading = o.reading;
        if (o.dataFiles.size() == 1)
            ws.do_data(o.dataFiles[0]);
        else
            ws.do_data(o.dataFiles, dataName);
        if (o.reference) {
            ws.ReferenceMode = true;
            if (!ws.LoadReference(*o.reference))
                return fail("no reference configuration in " + *o.reference);
        }
        ws.SelectScaling(o.scaling);
        ws.SelectProjection(o.projection);
        ws.ComputeBtnClick();
        if (!ws.IsEnabled(WorkspaceCommand::ViewPlot))
            return fail("the computation did not finish", ErrorPlace{dataName, 0, 0, {}});
        display.clear();

        const struct {
            const std::optional<std::string>& path;
            void (Workspace::*save)(const std::string&);
        } saves[] = {
            {o.saveAligned, &Workspace::SaveAlignedSpecimens},
            {o.saveConsensus, &Workspace::SaveConsensus},
            {o.saveCentroidSizes, &Workspace::SaveCentroidSizes},
            {o.saveProcrustes, &Workspace::SaveProcrustesDistances},
            {o.saveTangent, &Workspace::SaveTangentDistances},
            {o.saveProcrustesToRef, &Workspace::SaveProcrustesDToReference},
            {o.saveTangentToRef, &Workspace::SaveTangentDToReference},
        };
        // A save to standard output follows the report written so far.
        s.out.flush();
        for (const auto& save : saves)
            if (save.path) {
                (ws.*save.save)(*save.path);
                s.out.flush();
            }
        // Numbers, titles, aspect and colours (set above) make a picture file
        // readable on its own, and a script's pictures the same, whatever the
        // desktop program's window shows.
        if (o.plot)
            SavePlotPicture(*o.plot, o.plotWidth, o.plotHeight, *plotOptions, PlotInputsOf(ws),
                            PlotMode{o.plotEqualScales, o.plotToReference});
    } catch (const Error& e) {
        return fail(e.what(), e.Place());
    } catch (const std::bad_alloc&) {
        return fail("out of memory", ErrorPlace{dataName, 0, 0, {}});
    }
    display.clear();
    s.out.flush();
    noteOut();
    if (outError != 0)
        return fail(StandardOutputError(outError));
    return 0;
}

void ReserveStandardStreams() noexcept
{
    // Opened for reading only, so that writing to it fails as writing to a
    // closed stream does.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd)
            break;
}

std::string StandardOutputError(int code)
{
    return std::string("Cannot write to standard output. ") + std::strerror(code);
}

int CloseStandardOutput(int status)
{
    std::cout.flush();
    int code = std::cout ? 0 : (errno != 0 ? errno : EIO);
    // A file system may report a failed write only at the close.
    if (::close(STDOUT_FILENO) != 0 && code == 0 && errno != EBADF)
        code = errno;
    // A run that failed has said why already.
    if (code == 0 || status != 0)
        return status;
    std::cerr << ErrorText(StandardOutputError(code), {}) << "\n";
    return 1;
}

} // namespace ovalis::cli
