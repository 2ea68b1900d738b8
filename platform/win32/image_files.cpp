// One body's image files, read on a thread of their own. A file system can
// hold an open or a read for as long as it likes (a share that went away,
// a link that the platform shows as a plain file), so the host's thread
// hands each read over and waits a bounded time; a read that is late makes
// the reader give up, and its thread is left to finish on its own.
//
// The thread holds a reference to the module from before it starts until
// its last instruction (FreeLibraryAndExitThread), and counts itself in
// LiveImageWorkers, so the DLL stays while a stalled read may come back.
#include "platform/win32/win32_api.h"

#include <atomic>
#include <map>
#include <set>
#include <string>

#include "platform/win32/scoped_win.h"
#include "platform/win32/win32_platform.h"

namespace ql::win32 {
namespace {

std::atomic<long> g_workers{0};

// What the caller and the worker share: one request at a time. The last
// of the two to let go deletes it.
struct Channel {
    Channel() {
        ::InitializeCriticalSection(&lock);
        request.Reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        done.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    ~Channel() { ::DeleteCriticalSection(&lock); }
    void Release() {
        if (::InterlockedDecrement(&references) == 0) delete this;
    }

    LONG references = 2;
    HMODULE module = nullptr;  // the worker's reference
    CRITICAL_SECTION lock;
    ScopedKernelHandle request;
    ScopedKernelHandle done;
    bool quit = false;
    // The request, and its answer (under lock).
    std::u16string path;
    std::size_t maxBytes = 0;
    LocalRead outcome = LocalRead::kRefused;
    std::u16string identity;
    std::string bytes;
    // The worker's own: the files it has read.
    std::set<std::u16string> seen;
};

DWORD WINAPI Work(void* parameter) {
    auto* channel = static_cast<Channel*>(parameter);
    for (;;) {
        ::WaitForSingleObject(channel->request.Get(), INFINITE);
        ::EnterCriticalSection(&channel->lock);
        const bool quit = channel->quit;
        const std::u16string path = channel->path;
        const std::size_t maxBytes = channel->maxBytes;
        ::LeaveCriticalSection(&channel->lock);
        if (quit) break;
        std::string bytes;
        std::u16string identity;
        LocalRead outcome = LocalRead::kRefused;
        try {
            outcome = ReadLocalDiskFile(
                path, maxBytes, [channel](const std::u16string& id) { return channel->seen.count(id) > 0; }, &bytes,
                &identity);
            if (outcome == LocalRead::kRead) channel->seen.insert(identity);
        } catch (...) {
            outcome = LocalRead::kRefused;  // out of memory: the picture shows as absent
        }
        ::EnterCriticalSection(&channel->lock);
        channel->outcome = outcome;
        channel->identity = std::move(identity);
        channel->bytes = std::move(bytes);
        ::SetEvent(channel->done.Get());
        ::LeaveCriticalSection(&channel->lock);
    }
    channel->Release();
    return 0;
}

DWORD WINAPI Worker(void* parameter) {
    HMODULE module = static_cast<Channel*>(parameter)->module;
    Work(parameter);
    --g_workers;
    ::FreeLibraryAndExitThread(module, 0);
}

// The file a path names as the platform spells it in full, letter case
// folded: spellings that differ only so ("a\.\b", "A/B") need no read.
std::u16string CanonicalPath(const std::u16string& path) {
    const auto* in = reinterpret_cast<const wchar_t*>(path.c_str());
    DWORD n = ::GetFullPathNameW(in, 0, nullptr, nullptr);
    if (n == 0 || n > 32768) return path;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(in, n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    ::CharUpperBuffW(full.data(), n);
    return std::u16string(reinterpret_cast<const char16_t*>(full.data()), full.size());
}

class Win32ImageFiles final : public Os::ImageFiles {
public:
    Win32ImageFiles() = default;
    ~Win32ImageFiles() override {
        if (!channel_) return;
        ::EnterCriticalSection(&channel_->lock);
        channel_->quit = true;
        ::LeaveCriticalSection(&channel_->lock);
        ::SetEvent(channel_->request.Get());
        // Not waited for: a stalled read may take its time.
        channel_->Release();
    }

    Outcome Read(const std::u16string& path, std::size_t maxBytes, std::uint32_t waitMs, std::u16string* identity,
                 std::string* bytes) override {
        if (late_) return Outcome::kLate;
        const std::u16string canonical = CanonicalPath(path);
        if (auto it = byName_.find(canonical); it != byName_.end()) {
            if (it->second.empty()) return Outcome::kRefused;
            *identity = it->second;
            return Outcome::kAgain;
        }
        if (!Start()) return Outcome::kRefused;
        ::EnterCriticalSection(&channel_->lock);
        channel_->path = path;
        channel_->maxBytes = maxBytes;
        ::ResetEvent(channel_->done.Get());
        ::LeaveCriticalSection(&channel_->lock);
        ::SetEvent(channel_->request.Get());
        if (::WaitForSingleObject(channel_->done.Get(), waitMs) != WAIT_OBJECT_0) {
            late_ = true;
            return Outcome::kLate;
        }
        ::EnterCriticalSection(&channel_->lock);
        const LocalRead outcome = channel_->outcome;
        std::u16string id = std::move(channel_->identity);
        std::string data = std::move(channel_->bytes);
        ::LeaveCriticalSection(&channel_->lock);
        // A file refused for its size may fit a later, larger allowance:
        // only what was taken is remembered by name.
        if (outcome == LocalRead::kRefused) return Outcome::kRefused;
        byName_[canonical] = id;
        *identity = std::move(id);
        if (outcome == LocalRead::kSeen) return Outcome::kAgain;
        *bytes = std::move(data);
        return Outcome::kRead;
    }

private:
    bool Start() {
        if (channel_) return true;
        auto* channel = new Channel();
        HMODULE module = nullptr;
        if (!channel->request || !channel->done ||
            !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Worker),
                                  &module)) {
            delete channel;
            return false;
        }
        channel->module = module;
        ++g_workers;
        const ScopedKernelHandle thread(
            ::CreateThread(nullptr, 64 * 1024, &Worker, channel, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        if (!thread) {
            --g_workers;
            ::FreeLibrary(module);
            delete channel;
            return false;
        }
        channel_ = channel;
        return true;
    }

    Channel* channel_ = nullptr;
    bool late_ = false;
    std::map<std::u16string, std::u16string> byName_;
};

}  // namespace

std::unique_ptr<Os::ImageFiles> CreateImageFiles() { return std::make_unique<Win32ImageFiles>(); }

long LiveImageWorkers() { return g_workers.load(); }

}  // namespace ql::win32
