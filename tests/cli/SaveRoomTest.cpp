#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "io/ResultExport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace ovalis;
using namespace ovalis::cli;
using ovalis::test::FreeSpace;
using ovalis::test::ReadBytes;
using ovalis::test::ScratchDir;

namespace {

// A distance matrix too large for its disk: the run fails with the sizes
// said and writes nothing, for a streamed and for a kept matrix alike.
TEST(CliRunner, AMatrixSaveThatDoesNotFitIsRefused)
{
    ScratchDir dir;
    TdataList data;
    for (int k = 0; k < 6; ++k) {
        auto s = std::make_unique<TSpecimen>(4, 2);
        const double d = 0.01 * k;
        s->PutXY(1, {0 + d, 0});
        s->PutXY(2, {1, 0 + d * d});
        s->PutXY(3, {1 - d, 1});
        s->PutXY(4, {0, 1 + d});
        s->setID("s" + std::to_string(k + 1));
        data.Add(std::move(s));
    }
    const std::string dataFile = dir.file("data.lmk");
    SaveDataSet(data, dataFile);
    // The run's settings file stays out of the user's folder.
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);

    for (const bool keep : {false, true}) {
        Options o = ParseCommandLine({dataFile, "--quiet"});
        o.keepMatrices = keep;
        o.saveProcrustes = dir.file("pd.kmx");
        std::ostringstream out, err;
        {
            FreeSpace small(100);
            EXPECT_EQ(1, cli::Run(o, {out, err, false})) << keep;
        }
        EXPECT_NE(std::string::npos, err.str().find("Cannot write file \"" + *o.saveProcrustes + "\". It would take "))
            << err.str();
        EXPECT_NE(std::string::npos, err.str().find(", but the disk has only 100 bytes free.")) << err.str();
        for (const std::string& name : dir.entries())
            EXPECT_TRUE(name == "data.lmk" || name == "config") << name;

        // With room, the same run saves.
        std::ostringstream out2, err2;
        EXPECT_EQ(0, cli::Run(o, {out2, err2, false})) << err2.str();
        EXPECT_FALSE(ReadBytes(*o.saveProcrustes).empty());
        std::filesystem::remove(*o.saveProcrustes);
    }
}

} // namespace
