// Faults of the file system under the saves of one test program: no unnamed
// files (as on many network and removable file systems), or a folder that
// cannot be synced. FailingFileSystem.cpp replaces the program's open() and
// fsync(), so it is compiled only into the test programs that list it, never
// into the support library.
#pragma once

namespace ovalis::test {

// For its life, open() with O_TMPFILE fails as where the file system has no
// unnamed files.
class WithoutUnnamedFiles {
public:
    WithoutUnnamedFiles();
    ~WithoutUnnamedFiles();
    WithoutUnnamedFiles(const WithoutUnnamedFiles&) = delete;
    WithoutUnnamedFiles& operator=(const WithoutUnnamedFiles&) = delete;
};

// For its life, fsync() of a folder fails with the error `code`.
class FolderSyncFails {
public:
    explicit FolderSyncFails(int code);
    ~FolderSyncFails();
    FolderSyncFails(const FolderSyncFails&) = delete;
    FolderSyncFails& operator=(const FolderSyncFails&) = delete;
};

} // namespace ovalis::test
