// AfxReplaceFileContents: a save over a file that changes only its bytes; the recovery copy that
// makes a save in place survive a kill; the leftovers a killed save leaves. See afxfile.h.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/afx/afxfile.h"
#include "platform/kernel/ownedfd.h"

namespace {

// Symbolic links followed before the chain counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;

// A temporary name adds "." before and ".tmp" and up to 9 digits after the name it stands for, so a
// name that gets one stays within NAME_MAX.
constexpr size_t kMaxTemporaryStem = NAME_MAX - 14;
constexpr char kTemporaryInfix[] = ".tmp";
constexpr char kAsideInfix[] = ".del";
constexpr char kRecoverySuffix[] = ".recovery.qsd";
constexpr char kCacheFolderName[] = "quillstorm";
// Names a copy may take in the cache folder, when the first is held by a copy that must stay.
constexpr int kCacheCopyNames = 9;
// Times a save in place writes its copy when other files keep taking the names it chose.
constexpr int kCopyAttempts = 3;

AfxReplaceStepHook g_pStepHook = nullptr;

void Step(AfxReplaceStep step) {
    if (g_pStepHook) g_pStepHook(step);
}

// Every failure of one replacement names the path the caller gave.
class CReplaceError {
public:
    explicit CReplaceError(const char* lpszPath) : m_strPath(lpszPath) {}
    [[noreturn]] void Errno(int nErrno) const {
        AfxThrowFileException(CFileException::ErrnoToException(nErrno), nErrno, m_strPath);
    }
    [[noreturn]] void Cause(int nCause, int nErrno) const { AfxThrowFileException(nCause, nErrno, m_strPath); }

private:
    const char* m_strPath;
};

using kernel::CFd;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once every symbolic link on its last component is followed; it need not
// exist (a dangling link names the file it would create).
std::string FollowLinks(const std::string& path, const CReplaceError& error) {
    std::string p = path;
    for (int i = 0; i < kMaxLinks; i++) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
        if (n < 0) error.Errno(errno);
        const std::string target(buf, static_cast<size_t>(n));
        p = !target.empty() && target[0] == '/' ? target : FolderOf(p) + "/" + target;
    }
    error.Errno(ELOOP);
}

// The absolute path of a file whose links are followed: its folder with every link resolved, then
// its name. A folder that cannot be resolved is taken as it is written (from the working directory).
std::string FullPathOf(const std::string& file) {
    std::string folder = FolderOf(file);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    } else if (folder[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) folder = std::string(cwd) + "/" + folder;
    }
    return (folder == "/" ? "" : folder) + "/" + NameOf(file);
}

// Writes the bytes of pData from nFrom up to nCount at their own offsets.
void WriteAll(int fd, const BYTE* pData, size_t nCount, const CReplaceError& error, size_t nFrom = 0) {
    size_t done = nFrom;
    while (done < nCount) {
        const ssize_t n = ::pwrite(fd, pData + done, nCount - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error.Errno(errno);
        }
        if (n == 0) error.Errno(ENOSPC);
        done += static_cast<size_t>(n);
    }
}

void Sync(int fd, const CReplaceError& error) {
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error.Errno(errno);
}

// ---- temporary files ------------------------------------------------------------------------------

// A temporary file for `name` is ".<name>.tmp<digits>" in the same folder.
std::string TemporaryPrefix(const std::string& name) { return "." + name + kTemporaryInfix; }
// A file being removed (RemoveIfItIs) is first moved aside to ".<name>.del<digits>".
std::string AsidePrefix(const std::string& name) { return "." + name + kAsideInfix; }

// Whether entry is the prefix followed by one or more digits.
bool IsTemporaryOf(const std::string& entry, const std::string& prefix) {
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < entry.size(); i++)
        if (entry[i] < '0' || entry[i] > '9') return false;
    return true;
}

// A new file that nothing bears yet, named for `name` in the folder dirfd, created with nMode (less
// the umask).
int CreateTemporaryAt(int dirfd, const std::string& name, mode_t nMode, std::string* pTemp, const CReplaceError& error) {
    static std::minstd_rand s_rng(std::random_device{}());
    for (int i = 0; i < 100; i++) {
        *pTemp = TemporaryPrefix(name) + std::to_string(s_rng() % 1000000000u);
        const int fd = ::openat(dirfd, pTemp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, nMode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) error.Errno(errno);
    }
    error.Errno(EEXIST);
}

// The entry `name` of dirfd when it is a regular file of the caller's own (never through a link),
// with its stamp in *pStamp when given.
bool IsOwnRegularFile(int dirfd, const char* name, AfxFileStamp* pStamp = nullptr) {
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (pStamp) *pStamp = AfxStampOf(st);
    return true;
}

// Whether two files are one: the same device and inode, whatever their content. Every test of a file's
// identity here comes to this one.
bool IsSameInode(dev_t devA, ino_t inoA, dev_t devB, ino_t inoB) { return devA == devB && inoA == inoB; }
bool IsSameInode(const struct stat& a, const struct stat& b) { return IsSameInode(a.st_dev, a.st_ino, b.st_dev, b.st_ino); }

// Whether st is the file a stamp was taken of, its content unchanged. A rename changes a file's status
// time, so that is left out: this tells the file after it was moved from the file as it was seen.
bool IsSameFile(const struct stat& st, const AfxFileStamp& stamp) {
    const AfxFileStamp now = AfxStampOf(st);
    return IsSameInode(now.dev, now.ino, stamp.dev, stamp.ino) && now.size == stamp.size && now.mtimeNs == stamp.mtimeNs;
}

// renameat2 flags that a file system may not know: EINVAL (or ENOSYS from an old kernel) says so.
bool IsUnsupportedRename(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Removes the entry `name` of dirfd only when it is the file isIt(status) accepts: the entry is first
// moved aside under a fresh name (never over anything), looked at there, and removed, or put back when
// it is something else. A file that takes the name between the caller's look and the removal therefore
// stays. Where the file system cannot rename without replacing (or the name is too long to get a
// name aside), it is looked at and removed by name. True when it was removed.
template <typename F>
bool RemoveIfItIs(int dirfd, const std::string& name, F&& isIt) {
    static std::minstd_rand s_rng(std::random_device{}());
    struct stat st;
    for (int i = 0; i < 100; i++) {
        const std::string aside = AsidePrefix(name) + std::to_string(s_rng() % 1000000000u);
        if (::renameat2(dirfd, name.c_str(), dirfd, aside.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            if (!IsUnsupportedRename(errno) && errno != ENAMETOOLONG) return false;
            return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && isIt(st) &&
                   ::unlinkat(dirfd, name.c_str(), 0) == 0;
        }
        if (::fstatat(dirfd, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && isIt(st))
            return ::unlinkat(dirfd, aside.c_str(), 0) == 0;
        // Not the file meant: it gets its name back (unless yet another file took it since, when it
        // keeps the name it was moved to rather than replace that one).
        (void)::renameat2(dirfd, aside.c_str(), dirfd, name.c_str(), RENAME_NOREPLACE);
        return false;
    }
    return false;
}

// Removes what killed saves left in dirfd for `names`: their temporary files, and with bAside the files
// set aside to be removed (a kill between the move aside and the removal leaves a whole copy there).
// The caller's own regular files of those names' patterns only, nothing else. One pass over the folder.
void RemoveTemporariesAt(int dirfd, const std::vector<std::string>& names, bool bAside = false) {
    const int fd = ::dup(dirfd);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> prefixes;
    for (const std::string& name : names) {
        prefixes.push_back(TemporaryPrefix(name));
        if (bAside) prefixes.push_back(AsidePrefix(name));
    }
    bool bRemoved = false;
    while (const dirent* e = ::readdir(dir)) {
        for (const std::string& prefix : prefixes) {
            if (IsTemporaryOf(e->d_name, prefix) && IsOwnRegularFile(dirfd, e->d_name)) {
                bRemoved = ::unlinkat(dirfd, e->d_name, 0) == 0 || bRemoved;
                break;
            }
        }
    }
    ::closedir(dir);
    if (bRemoved) ::fsync(dirfd);
}

// ---- the recovery copy ----------------------------------------------------------------------------

// FNV-1a, 64 bits: a short name for a full path that stays the same from run to run.
std::string PathHash(const std::string& path) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string CopyNameBeside(const std::string& name) { return name + kRecoverySuffix; }

// The names a copy may take in the cache: "<hash of the full path>-<name>.recovery.qsd", then
// "<hash>.<n>-<name>.recovery.qsd" for n from 2 to kCacheCopyNames, each with the name cut so that the
// whole fits a temporary.
std::vector<std::string> CopyNamesInCache(const std::string& fullPath) {
    std::vector<std::string> names;
    for (int n = 1; n <= kCacheCopyNames; n++) {
        const std::string head = PathHash(fullPath) + (n == 1 ? std::string() : "." + std::to_string(n)) + "-";
        std::string name = NameOf(fullPath);
        const size_t room = kMaxTemporaryStem - head.size() - (sizeof kRecoverySuffix - 1);
        if (name.size() > room) name.resize(room);
        names.push_back(head + name + kRecoverySuffix);
    }
    return names;
}

// The base of the cache: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
std::string CacheBase() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = ::getpwuid(::geteuid());
        home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
    }
    return home ? std::string(home) + "/.cache" : std::string();
}

// The cache folder's path, "" when there is no cache.
std::string CacheFolder() {
    const std::string base = CacheBase();
    return base.empty() ? std::string() : base + "/" + kCacheFolderName;
}

// The cache folder as it is, to look in (nothing is made): open when it is a folder of the caller's
// own, not a link; else -1.
CFd OpenCacheToLook() {
    const std::string folder = CacheFolder();
    if (folder.empty()) return CFd();
    CFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st;
    if (dir.Get() < 0 || ::fstat(dir.Get(), &st) != 0 || st.st_uid != ::geteuid()) return CFd();
    return dir;
}

// Makes each missing folder of path (mode 0700); 0 or the errno of the first that fails.
int MakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

// A folder that takes a document's copy beside it: the caller's own, writable by its owner, and
// writable by neither its group nor others (who could otherwise take, swap or block the copy's name).
bool FolderTakesCopies(int dirfd) {
    struct stat st;
    return ::fstat(dirfd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// Whether a copy may go under `name` in the folder dirfd (path `folder`): nothing is there, or a
// regular file of the caller's own (never through a link) that the caller lets the save replace, whose
// stamp then goes to *pHeld (else it is emptied).
bool NameTakesCopy(int dirfd, const std::string& folder, const std::string& name, const AfxReplaceOptions& options,
                   std::optional<AfxFileStamp>* pHeld) {
    pHeld->reset();
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !options.mayRemoveCopy ||
        !options.mayRemoveCopy(folder + "/" + name, AfxStampOf(st)))
        return false;
    *pHeld = AfxStampOf(st);
    return true;
}

// The cache folder to write in: made (0700) when missing, and refused unless it is private to the
// caller (AfxOpenPrivateFolder). 0 with *pDir open, or the errno (ENOENT when there is no cache).
// *pFolder: its path either way ("" when there is no cache).
int OpenCacheToWrite(CFd* pDir, std::string* pFolder) {
    *pFolder = CacheFolder();
    if (pFolder->empty()) return ENOENT;
    if (const int err = MakeFolders(CacheBase())) return err;
    int fd = -1;
    if (const int err = AfxOpenPrivateFolder(pFolder->c_str(), &fd)) return err;
    *pDir = CFd(fd);
    return 0;
}

struct CopyPlace {
    CFd dir;             // the folder, open
    std::string folder;  // its path
    std::string name;    // the copy's name in it
    // The copy the caller let this save replace, as it was seen when the name was chosen; none when
    // the name was free.
    std::optional<AfxFileStamp> held;
    std::string Path() const { return folder + "/" + name; }
};

// Where a save in place of `file` (links followed) puts its copy: beside the file when that folder
// takes copies, the name fits and it is free to take, else the first free name in the private cache
// folder. The errno when none can be used: the folder's, or EEXIST (with *pPlace naming the first
// name in the cache) when every name is held.
int PlaceCopy(const std::string& file, const AfxReplaceOptions& options, CopyPlace* pPlace) {
    const std::string full = FullPathOf(file);
    const std::string folder = FolderOf(full);
    const std::string beside = CopyNameBeside(NameOf(full));
    if (beside.size() <= kMaxTemporaryStem) {
        CFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (dir.Get() >= 0 && FolderTakesCopies(dir.Get()) &&
            NameTakesCopy(dir.Get(), folder, beside, options, &pPlace->held)) {
            pPlace->dir = std::move(dir);
            pPlace->folder = folder;
            pPlace->name = beside;
            return 0;
        }
    }
    if (const int err = OpenCacheToWrite(&pPlace->dir, &pPlace->folder)) return err;
    const std::vector<std::string> names = CopyNamesInCache(full);
    for (const std::string& name : names) {
        if (NameTakesCopy(pPlace->dir.Get(), pPlace->folder, name, options, &pPlace->held)) {
            pPlace->name = name;
            return 0;
        }
    }
    pPlace->name = names.front();
    pPlace->held.reset();
    return EEXIST;
}

// Removes a temporary file (by name in an open folder) when it goes out of scope, unless kept: the
// temporary of a save that failed part way does not stay behind.
struct CTemporaryRemover {
    int dirfd;
    const std::string& name;
    bool bKeep = false;
    ~CTemporaryRemover() {
        if (!bKeep) ::unlinkat(dirfd, name.c_str(), 0);
    }
};

// Gives the complete temporary file `temp` of the folder dirfd the copy's name, in one step, when the
// name still holds what it held when it was chosen (place.held: nothing, or that copy, which then
// goes). Anything else that took the name meanwhile stays where it is and keeps the name: false, the
// temporary left as it was. Where the file system cannot rename without replacing, the name is
// looked at again just before the rename. *pTempIsOther is set when a failure leaves another file
// under the temporary name (a swap that could not be undone): the temporary must then stay.
bool InstallCopy(const CopyPlace& place, const std::string& temp, const CReplaceError& error, bool* pTempIsOther) {
    const int dirfd = place.dir.Get();
    const char* name = place.name.c_str();
    struct stat st;
    if (!place.held) {
        if (::renameat2(dirfd, temp.c_str(), dirfd, name, RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) return false;
        if (!IsUnsupportedRename(errno)) error.Errno(errno);
        // A hard link fails as surely as the rename would when the name is taken.
        if (::linkat(dirfd, temp.c_str(), dirfd, name, 0) == 0) {
            ::unlinkat(dirfd, temp.c_str(), 0);
            return true;
        }
        if (errno == EEXIST) return false;
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    } else {
        // The two swap names; what came out is looked at, and swapped back unless it is the copy meant.
        if (::renameat2(dirfd, temp.c_str(), dirfd, name, RENAME_EXCHANGE) == 0) {
            if (::fstatat(dirfd, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid() && IsSameFile(st, *place.held)) {
                ::unlinkat(dirfd, temp.c_str(), 0);
                return true;
            }
            if (::renameat2(dirfd, temp.c_str(), dirfd, name, RENAME_EXCHANGE) != 0) {
                // The other file is under the temporary name now and the copy under its name: neither
                // may be removed.
                *pTempIsOther = true;
                error.Errno(errno);
            }
            return false;
        }
        // Gone meanwhile: the name is chosen again.
        if (errno == ENOENT) return false;
        if (!IsUnsupportedRename(errno)) error.Errno(errno);
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || !IsSameFile(st, *place.held))
            return false;
    }
    if (::renameat(dirfd, temp.c_str(), dirfd, name) != 0) error.Errno(errno);
    return true;
}

// The complete new content under the copy's name, by a temporary file renamed once complete and
// synced, file and folder: a kill leaves either no copy or a whole one. Its mode is the original's
// without execute bits, and without group bits unless it could be given the original's group.
// False, with nothing written, when something took the name while the copy was written
// (InstallCopy). A failure throws naming the copy. *pCopy: the copy's status as it was written (device and inode tell it from a file put
// there later).
bool WriteCopy(const CopyPlace& place, const struct stat& original, const BYTE* pData, size_t nCount,
               struct stat* pCopy) {
    const std::string path = place.Path();
    const CReplaceError error(path.c_str());
    std::string temp;
    CFd fd(CreateTemporaryAt(place.dir.Get(), place.name, 0600, &temp, error));
    CTemporaryRemover remover{place.dir.Get(), temp};
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) error.Errno(errno);
    mode_t nMode = original.st_mode & 0666;
    if (st.st_gid != original.st_gid && ::fchown(fd.Get(), static_cast<uid_t>(-1), original.st_gid) != 0) nMode &= ~070;
    if (nCount > 0) {
        const int r = ::posix_fallocate(fd.Get(), 0, static_cast<off_t>(nCount));
        if (r != 0) error.Errno(r);
    }
    WriteAll(fd.Get(), pData, nCount, error);
    if (::fchmod(fd.Get(), nMode) != 0) error.Errno(errno);
    Sync(fd.Get(), error);
    if (::close(fd.Release()) != 0 && errno != EINTR) error.Errno(errno);
    Step(AfxReplaceStep::recoveryTemporaryWritten);
    bool bTempIsOther = false;
    try {
        if (!InstallCopy(place, temp, error, &bTempIsOther)) return false;
    } catch (const CFileException&) {
        remover.bKeep = bTempIsOther;
        throw;
    }
    remover.bKeep = true;
    *pCopy = st;
    // A copy whose name may not reach the disk fails the save; it goes, since the file is untouched.
    if (::fsync(place.dir.Get()) != 0 && errno != EINVAL && errno != EROFS) {
        const int err = errno;
        RemoveIfItIs(place.dir.Get(), place.name, [&st](const struct stat& now) { return IsSameInode(now, st); });
        error.Errno(err);
    }
    return true;
}

// ---- the record of a save in place ----------------------------------------------------------------

// While a save in place writes a file, a record in the cache folder, named by the file's device and
// inode, names the copy that holds the whole new document: the file tells of its unfinished save
// whatever name or link opens it. "unfinished-<device>-<inode>" (hex), holding
// "<copy's device> <copy's inode> <file's birth>\n<copy's full path>\0<file's full path>" (decimal
// numbers; the birth time in nanoseconds, "-" where the file system keeps none).
//
// A record outlives its file when the file is deleted before a save completes it, and the inode
// number may then be given to another file (or a device number to another device once remounted).
// So a record speaks for a file only while it names that very file: the same birth time where both
// are known (a reused inode is born anew), else the recorded path still reaching the same device and
// inode.
constexpr char kRecordPrefix[] = "unfinished-";
constexpr off_t kMaxRecord = 2 * PATH_MAX + 96;

struct Record {
    std::string copy;  // the copy's full path
    dev_t dev = 0;     // the copy's device and inode as the save wrote it: a file put there later is
    ino_t ino = 0;     // no copy of this file
    std::string file;                // the full path the save wrote the file by (links followed)
    std::optional<long long> birth;  // the file's birth time (ns), where its file system keeps one
};

std::string RecordName(const struct stat& file) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%llx-%llx", kRecordPrefix, static_cast<unsigned long long>(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    return buf;
}

// The birth time (ns) of the file at path in dirfd (flags as statx takes them: AT_EMPTY_PATH with ""
// for dirfd itself), when its file system keeps one.
std::optional<long long> BirthOf(int dirfd, const char* path, int flags) {
    struct statx sx;
    if (::statx(dirfd, path, flags, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return std::nullopt;
    return static_cast<long long>(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
}

std::string RecordText(const Record& record) {
    std::string text = std::to_string(static_cast<unsigned long long>(record.dev)) + " " +
                       std::to_string(static_cast<unsigned long long>(record.ino)) + " " +
                       (record.birth ? std::to_string(*record.birth) : std::string("-")) + "\n" + record.copy;
    text += '\0';
    return text + record.file;
}

// The record `name` of the folder dirfd, when it is a regular file of the caller's own (never through
// a link) that reads as a record. Reads at most kMaxRecord bytes, whatever the file holds.
std::optional<Record> ReadRecordAt(int dirfd, const std::string& name) {
    CFd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size > kMaxRecord)
        return std::nullopt;
    std::string text(static_cast<size_t>(kMaxRecord) + 1, '\0');
    size_t n = 0;
    while (n < text.size()) {
        const ssize_t r = ::read(fd.Get(), &text[n], text.size() - n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        n += static_cast<size_t>(r);
    }
    if (n == text.size()) return std::nullopt;
    text.resize(n);
    const size_t newline = text.find('\n');
    const size_t nul = text.find('\0');
    if (newline == std::string::npos || nul == std::string::npos || nul < newline) return std::nullopt;
    // The first line: three fields, whole numbers (the birth time may be negative, or "-").
    std::vector<std::string> fields;
    for (size_t from = 0; from <= newline;) {
        const size_t to = std::min(text.find(' ', from), newline);
        fields.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    const auto number = [](const std::string& field, unsigned long long* pValue) {
        if (field.empty()) return false;
        unsigned long long v = 0;
        for (const char c : field) {
            if (c < '0' || c > '9') return false;
            const unsigned d = static_cast<unsigned>(c - '0');
            if (v > (ULLONG_MAX - d) / 10) return false;
            v = v * 10 + d;
        }
        *pValue = v;
        return true;
    };
    unsigned long long dev = 0, ino = 0, birth = 0;
    if (fields.size() != 3 || !number(fields[0], &dev) || !number(fields[1], &ino)) return std::nullopt;
    Record record;
    if (fields[2] != "-") {
        const bool bNegative = fields[2][0] == '-';
        if (!number(fields[2].substr(bNegative ? 1 : 0), &birth) || birth > static_cast<unsigned long long>(LLONG_MAX))
            return std::nullopt;
        record.birth = bNegative ? -static_cast<long long>(birth) : static_cast<long long>(birth);
    }
    record.dev = static_cast<dev_t>(dev);
    record.ino = static_cast<ino_t>(ino);
    record.copy = text.substr(newline + 1, nul - newline - 1);
    record.file = text.substr(nul + 1);
    for (const std::string* p : {&record.copy, &record.file})
        if (p->empty() || (*p)[0] != '/' || p->find('\0') != std::string::npos) return std::nullopt;
    return record;
}

// Whether a record names the file whose status is st and birth time birth (a record left for a file
// that is gone names no other file that took its device and inode numbers).
bool IsRecordOf(const Record& record, const struct stat& st, const std::optional<long long>& birth) {
    if (record.birth && birth) return *record.birth == *birth;
    struct stat now;
    return ::stat(record.file.c_str(), &now) == 0 && IsSameInode(now, st);
}

// The record of `file` (links followed) whose status is st, when there is one and it names that file.
// Looks only: nothing is made or removed.
std::optional<Record> RecordOf(const std::string& file, const struct stat& st) {
    const CFd dir = OpenCacheToLook();
    if (dir.Get() < 0) return std::nullopt;
    std::optional<Record> record = ReadRecordAt(dir.Get(), RecordName(st));
    if (record && !IsRecordOf(*record, st, BirthOf(AT_FDCWD, file.c_str(), 0))) record.reset();
    return record;
}

// The copy a record names, as it is now, when it is still the file the save wrote there: a regular
// file of the caller's own (never through a link) with the recorded device and inode.
std::optional<AfxRecoveryCopy> RecordedCopy(const Record& record) {
    struct stat st;
    if (::lstat(record.copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        !IsSameInode(st.st_dev, st.st_ino, record.dev, record.ino))
        return std::nullopt;
    AfxRecoveryCopy copy;
    copy.path = record.copy;
    copy.stamp = AfxStampOf(st);
    return copy;
}

// Makes `record` the content of `name` in the folder dirfd (path `folder`): a temporary file, synced,
// renamed over the name, and the folder synced, so a kill leaves the record that was there or this
// one, whole. Returns the record file's status. Throws naming the record.
struct stat WriteRecordAt(int dirfd, const std::string& folder, const std::string& name, const Record& record) {
    const std::string path = folder + "/" + name;
    const CReplaceError error(path.c_str());
    std::string temp;
    CFd fd(CreateTemporaryAt(dirfd, name, 0600, &temp, error));
    CTemporaryRemover remover{dirfd, temp};
    const std::string text = RecordText(record);
    WriteAll(fd.Get(), reinterpret_cast<const BYTE*>(text.data()), text.size(), error);
    Sync(fd.Get(), error);
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) error.Errno(errno);
    if (::close(fd.Release()) != 0 && errno != EINTR) error.Errno(errno);
    if (::renameat(dirfd, temp.c_str(), dirfd, name.c_str()) != 0) error.Errno(errno);
    remover.bKeep = true;
    Sync(dirfd, error);
    return st;
}

// Removes the record `name` of the folder dirfd when it is a regular file of the caller's own (and,
// with pWritten, the record file written then).
void RemoveRecordAt(int dirfd, const std::string& name, const struct stat* pWritten = nullptr) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid() && (!pWritten || IsSameInode(st, *pWritten)))
        ::unlinkat(dirfd, name.c_str(), 0);
}

// ---- writing the file -----------------------------------------------------------------------------

// Bytes after which a save in place stops at AfxReplaceStep::contentPartlyWritten (for tests).
size_t g_nCutAt = SIZE_MAX;

// In place: the file keeps its inode, so its links, owner, group and mode stay. The complete new
// content goes to a recovery copy first (a copy that cannot be written fails the save before the file
// changes), and a record of the file's device and inode in the cache folder names that copy. Then the
// new size is reserved (a full disk fails with the old content whole: the size is put back and the
// copy and the record go, unless the copy took the place of an earlier copy, whose content it now
// stands for), the bytes, the new end and a sync; then the record goes, then the copy. A failure after
// the first byte changed keeps both: the copy is the only whole version. `earlier`: the record a save
// cut short left for this file, which this save's own record replaces.
//
// A cache folder that cannot take the record does not stop the save: the copy is then found by the
// file's own name only (beside it, or in the cache under that name's hash), as options.pUnrecorded
// reports. An earlier record goes first, since it names an older copy; one that cannot go stops the
// save before the file changes.
void ReplaceInPlace(const std::string& target, const BYTE* pData, size_t nCount, const AfxReplaceOptions& options,
                    const std::optional<Record>& earlier, const CReplaceError& error) {
    CFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.Get() < 0) error.Errno(errno);
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) error.Errno(errno);
    if (!S_ISREG(st.st_mode)) error.Cause(CFileException::genericException, -1);

    // The record's folder; what keeps the record out is kept to report.
    CFd cache;
    std::string cacheFolder;
    std::optional<CFileException> unrecorded;
    if (const int err = OpenCacheToWrite(&cache, &cacheFolder)) {
        const std::string named = cacheFolder.empty() ? CacheBase() : cacheFolder;
        unrecorded = CFileException(CFileException::ErrnoToException(err), err, named.c_str());
    }

    // A name that something else takes while the copy is written stays its own: the copy is written
    // again under the next name free to take.
    CopyPlace place;
    struct stat copy;
    for (int nAttempt = 1;; nAttempt++) {
        place = CopyPlace();
        int err = PlaceCopy(target, options, &place);
        if (!err && WriteCopy(place, st, pData, nCount, &copy)) break;
        if (!err) {
            if (nAttempt < kCopyAttempts) continue;
            err = EEXIST;
        }
        const std::string named = err == EEXIST ? place.Path() : place.folder.empty() ? CacheBase() : place.folder;
        AfxThrowFileException(CFileException::ErrnoToException(err), err, named.c_str());
    }
    const bool bReplacesCopy = place.held.has_value();
    if (options.pCopyLeft) *options.pCopyLeft = place.Path();
    // Only the copy this save wrote goes, by its inode: never a file that took its name since. Such a
    // file is no copy this save leaves behind either.
    auto removeCopy = [&] {
        const auto isCopy = [&copy](const struct stat& now) { return IsSameInode(now, copy); };
        struct stat now;
        if (RemoveIfItIs(place.dir.Get(), place.name, isCopy)) {
            ::fsync(place.dir.Get());
            if (options.pCopyLeft) options.pCopyLeft->clear();
        } else if (::fstatat(place.dir.Get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !isCopy(now)) {
            if (options.pCopyLeft) options.pCopyLeft->clear();
        }
    };
    Step(AfxReplaceStep::recoveryWritten);

    const std::string recordName = RecordName(st);
    Record mine;
    mine.copy = place.Path();
    mine.dev = copy.st_dev;
    mine.ino = copy.st_ino;
    mine.file = FullPathOf(target);
    mine.birth = BirthOf(fd.Get(), "", AT_EMPTY_PATH);
    // On a failure before the file changes the record is put back as it was: the earlier one, or none.
    // (A copy that took an earlier copy's place stands for it, and so does the record that names it.)
    auto withdrawRecord = [&](const struct stat* pWritten) {
        if (earlier && !(bReplacesCopy && earlier->copy == mine.copy)) {
            try {
                WriteRecordAt(cache.Get(), cacheFolder, recordName, *earlier);
            } catch (const CFileException&) {
            }
        } else if (!earlier) {
            RemoveRecordAt(cache.Get(), recordName, pWritten);
        }
    };
    struct stat record;
    if (!unrecorded) {
        try {
            record = WriteRecordAt(cache.Get(), cacheFolder, recordName, mine);
        } catch (const CFileException& e) {
            unrecorded = e;
        }
    }
    if (unrecorded) {
        // No record of this save: whatever stands under its name (a record written before a failed
        // sync, an earlier save's) goes, so that no record names another copy while the file changes.
        const CFd look = OpenCacheToLook();
        if (look.Get() >= 0) RemoveRecordAt(look.Get(), recordName);
        if (RecordOf(target, st)) {
            if (!bReplacesCopy) removeCopy();
            throw *unrecorded;
        }
        if (options.pUnrecorded) *options.pUnrecorded = unrecorded->GetErrorMessage().str();
    } else {
        Step(AfxReplaceStep::unfinishedRecorded);
    }

    if (nCount > 0) {
        const int r = ::posix_fallocate(fd.Get(), 0, static_cast<off_t>(nCount));
        if (r != 0) {
            struct stat now;
            if (::fstat(fd.Get(), &now) == 0 && now.st_size != st.st_size) (void)::ftruncate(fd.Get(), st.st_size);
            // The file is as it was: so are its copy and its record.
            if (!bReplacesCopy) removeCopy();
            if (!unrecorded) withdrawRecord(&record);
            error.Errno(r);
        }
    }
    const size_t nFirst = std::min(nCount, g_nCutAt);
    WriteAll(fd.Get(), pData, nFirst, error);
    if (g_nCutAt <= nCount) Step(AfxReplaceStep::contentPartlyWritten);
    WriteAll(fd.Get(), pData, nCount, error, nFirst);
    Step(AfxReplaceStep::contentWritten);
    if (::ftruncate(fd.Get(), static_cast<off_t>(nCount)) != 0) error.Errno(errno);
    Sync(fd.Get(), error);
    if (::close(fd.Release()) != 0 && errno != EINTR) error.Errno(errno);
    Step(AfxReplaceStep::contentSynced);
    // The file is whole: first its record goes (a kill after it leaves a copy that only the name it was
    // saved by finds, beside a whole file), then the copy.
    if (!unrecorded) {
        RemoveRecordAt(cache.Get(), recordName, &record);
        ::fsync(cache.Get());
    }
    removeCopy();
}

// Through a temporary file renamed over the target once complete: a failure leaves the old file as
// it was. An existing target's mode and group go to the new file first. FALSE (nothing changed) when
// the group cannot be kept: the caller writes in place then.
BOOL ReplaceByRename(const std::string& target, const struct stat* pOld, const BYTE* pData, size_t nCount,
                     const CReplaceError& error) {
    const std::string folder = FolderOf(target);
    CFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) error.Errno(errno);
    std::string temp;
    CFd fd(CreateTemporaryAt(dir.Get(), NameOf(target), 0666, &temp, error));
    CTemporaryRemover remover{dir.Get(), temp};
    if (pOld) {
        struct stat st;
        if (::fstat(fd.Get(), &st) != 0) error.Errno(errno);
        if (st.st_gid != pOld->st_gid && ::fchown(fd.Get(), static_cast<uid_t>(-1), pOld->st_gid) != 0) return FALSE;
        if (::fchmod(fd.Get(), pOld->st_mode & 07777) != 0) error.Errno(errno);
    }
    WriteAll(fd.Get(), pData, nCount, error);
    Sync(fd.Get(), error);
    if (::close(fd.Release()) != 0 && errno != EINTR) error.Errno(errno);
    Step(AfxReplaceStep::temporaryWritten);
    if (::renameat(dir.Get(), temp.c_str(), dir.Get(), NameOf(target).c_str()) != 0) error.Errno(errno);
    remover.bKeep = true;
    ::fsync(dir.Get());
    return TRUE;
}

// The names a save of `file` (links followed) may have given its copies, beside it and in the cache
// folder, with the folders that hold them: f(dirfd, folder, names) for each folder that exists and
// may hold copies (nothing is made to look). With pRecorded also the copy a record named (the file
// by another of its names may have given it another name).
template <typename F>
void ForEachCopyFolder(const std::string& file, const Record* pRecorded, F&& f) {
    const std::string full = FullPathOf(file);
    {
        CFd dir(::open(FolderOf(full).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0) f(dir.Get(), FolderOf(full), std::vector<std::string>{CopyNameBeside(NameOf(full))});
    }
    {
        const CFd dir = OpenCacheToLook();
        if (dir.Get() >= 0) f(dir.Get(), CacheFolder(), CopyNamesInCache(full));
    }
    if (pRecorded) {
        const std::string folder = FolderOf(pRecorded->copy);
        CFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0) f(dir.Get(), folder, std::vector<std::string>{NameOf(pRecorded->copy)});
    }
}

// After a completed save: what killed saves of the same document left goes, the caller's own regular
// files only: temporary files of the document, the temporary files of its copies and the copies set
// aside to be removed, the copies the caller lets go, and the record a save of the file before this
// one left (`earlier`, of the file whose status was `before`), with the copy it named when the caller
// lets that go.
void RemoveLeftovers(const std::string& target, const AfxReplaceOptions& options, const struct stat* pBefore,
                     const std::optional<Record>& earlier) {
    {
        CFd dir(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0) RemoveTemporariesAt(dir.Get(), {NameOf(target)});
    }
    ForEachCopyFolder(target, earlier ? &*earlier : nullptr,
                      [&options](int dirfd, const std::string& folder, const std::vector<std::string>& names) {
                          RemoveTemporariesAt(dirfd, names, true);
                          if (!options.mayRemoveCopy) return;
                          bool bRemoved = false;
                          for (const std::string& name : names) {
                              AfxFileStamp stamp;
                              if (!IsOwnRegularFile(dirfd, name.c_str(), &stamp) ||
                                  !options.mayRemoveCopy(folder + "/" + name, stamp))
                                  continue;
                              // Only the file the caller answered for goes, never one that took the name since.
                              bRemoved = RemoveIfItIs(dirfd, name, [&stamp](const struct stat& now) {
                                             return S_ISREG(now.st_mode) && now.st_uid == ::geteuid() &&
                                                    IsSameFile(now, stamp);
                                         }) ||
                                         bRemoved;
                          }
                          if (bRemoved) ::fsync(dirfd);
                      });
    // The file is whole now: a record of it that an earlier save left tells nothing true any more.
    if (pBefore) {
        const CFd cache = OpenCacheToLook();
        if (cache.Get() >= 0) {
            RemoveRecordAt(cache.Get(), RecordName(*pBefore));
            RemoveTemporariesAt(cache.Get(), {RecordName(*pBefore)});
        }
    }
}

}  // namespace

std::string AfxWithoutTrailingSlashes(std::string strPath) {
    while (strPath.size() > 1 && strPath.back() == '/') strPath.pop_back();
    return strPath;
}

AfxFolderFault AfxCheckPrivateFolder(const char* lpszFolder, uid_t uid, int* pFd, struct stat* pSt, int* pErr) {
    if (pFd) *pFd = -1;
    *pErr = 0;
    const std::string folder = AfxWithoutTrailingSlashes(lpszFolder ? lpszFolder : "");
    if (folder.empty()) {
        *pErr = ENOENT;
        return AfxFolderFault::Error;
    }
    CFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (dir.Get() < 0) {
        const int err = errno;
        if (err == ELOOP) return AfxFolderFault::Link;
        if (err == ENOTDIR) {
            // O_NOFOLLOW with O_DIRECTORY reports a link to a non-folder as ENOTDIR.
            if (::lstat(folder.c_str(), pSt) == 0 && S_ISLNK(pSt->st_mode)) return AfxFolderFault::Link;
            return AfxFolderFault::NotFolder;
        }
        *pErr = err;
        return AfxFolderFault::Error;
    }
    if (::fstat(dir.Get(), pSt) != 0) {
        *pErr = errno;
        return AfxFolderFault::Error;
    }
    if (!S_ISDIR(pSt->st_mode)) return AfxFolderFault::NotFolder;
    if (pSt->st_uid != uid) return AfxFolderFault::OtherOwner;
    if ((pSt->st_mode & 077) != 0) return AfxFolderFault::OpenToOthers;
    if (pFd) *pFd = dir.Release();
    return AfxFolderFault::None;
}

int AfxOpenPrivateFolder(const char* lpszFolder, int* pFd) {
    *pFd = -1;
    if (::mkdir(lpszFolder, 0700) != 0 && errno != EEXIST) return errno;
    struct stat st;
    int err = 0;
    switch (AfxCheckPrivateFolder(lpszFolder, ::geteuid(), pFd, &st, &err)) {
    case AfxFolderFault::None: return 0;
    case AfxFolderFault::NotFolder: return ENOTDIR;
    case AfxFolderFault::Error: return err;
    default: return EACCES;
    }
}

AfxFileStamp AfxStampOf(const struct stat& st) {
    AfxFileStamp stamp;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return stamp;
}

std::string AfxCanonicalFilePath(const char* lpszFileName) {
    if (!lpszFileName || !*lpszFileName) return {};
    std::string file = lpszFileName;
    try {
        file = FollowLinks(lpszFileName, CReplaceError(lpszFileName));
    } catch (const CException&) {
        // A loop of links: the name as written.
    }
    return FullPathOf(file);
}

std::vector<AfxRecoveryCopy> AfxFindRecoveryCopies(const char* lpszFileName) {
    std::vector<AfxRecoveryCopy> found;
    if (!lpszFileName || !*lpszFileName) return found;
    std::string file;
    try {
        file = FollowLinks(lpszFileName, CReplaceError(lpszFileName));
    } catch (const CException&) {
        return found;
    }
    // First the copy of a save of this very file (by whatever name) that has not finished.
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (const std::optional<Record> record = RecordOf(file, st)) {
            if (const std::optional<AfxRecoveryCopy> copy = RecordedCopy(*record)) found.push_back(*copy);
        }
    }
    ForEachCopyFolder(file, nullptr, [&found](int dirfd, const std::string& folder, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            AfxRecoveryCopy copy;
            if (!IsOwnRegularFile(dirfd, name.c_str(), &copy.stamp)) continue;
            bool bListed = false;
            for (const AfxRecoveryCopy& f : found)
                bListed = bListed || IsSameInode(f.stamp.dev, f.stamp.ino, copy.stamp.dev, copy.stamp.ino);
            if (bListed) continue;
            copy.path = folder + "/" + name;
            found.push_back(copy);
        }
    });
    return found;
}

std::string AfxFindRecoveryCopy(const char* lpszFileName) {
    const std::vector<AfxRecoveryCopy> copies = AfxFindRecoveryCopies(lpszFileName);
    return copies.empty() ? std::string() : copies.front().path;
}

AfxReplaceStepHook AfxSetReplaceStepHookForTesting(AfxReplaceStepHook pHook) {
    const AfxReplaceStepHook pOld = g_pStepHook;
    g_pStepHook = pHook;
    return pOld;
}

AfxReplaceStepHook AfxSetReplaceCutForTesting(size_t nBytes, AfxReplaceStepHook pHook) {
    g_nCutAt = nBytes;
    return AfxSetReplaceStepHookForTesting(pHook);
}

void AfxReplaceFileContents(const char* lpszFileName, const BYTE* pData, size_t nCount,
                            const AfxReplaceOptions& options) {
    if (options.pCopyLeft) options.pCopyLeft->clear();
    if (options.pUnrecorded) options.pUnrecorded->clear();
    const CReplaceError error(lpszFileName);
    if (!lpszFileName || !*lpszFileName) error.Errno(ENOENT);
    const std::string target = FollowLinks(lpszFileName, error);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) error.Errno(errno);
        ReplaceByRename(target, nullptr, pData, nCount, error);  // a new file
        RemoveLeftovers(target, options, nullptr, std::nullopt);
        return;
    }
    if (S_ISDIR(st.st_mode)) error.Errno(EISDIR);
    if (!S_ISREG(st.st_mode)) error.Cause(CFileException::genericException, -1);
    // Read-only for its owner: refused whoever saves, the superuser included.
    if (!(st.st_mode & S_IWUSR)) error.Errno(EACCES);
    // What a save of this file that was cut short recorded (it may have been saved by another name).
    const std::optional<Record> earlier = RecordOf(target, st);
    const std::string folder = FolderOf(target);
    const bool bRenameKeepsAll =
        st.st_nlink == 1 && st.st_uid == ::geteuid() && ::access(folder.c_str(), W_OK | X_OK) == 0;
    if (!bRenameKeepsAll || !ReplaceByRename(target, &st, pData, nCount, error))
        ReplaceInPlace(target, pData, nCount, options, earlier, error);
    RemoveLeftovers(target, options, &st, earlier);
}
