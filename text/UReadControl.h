#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

/// A read that was asked to stop (TReadControl::Cancel). Not a failure of the file.
class EReadCancelled : public std::runtime_error {
public:
    EReadCancelled() : std::runtime_error("The read was cancelled") {}
};

/// Lets one thread watch and stop the file reads of another, whatever reads them (a count, a
/// tail, a window of lines): every read of TReadOnlyFile made on a thread that watches a
/// control (TReadControlScope) adds its bytes to BytesRead, and raises EReadCancelled before
/// it starts once Cancel was called. Reads go in pieces of at most PieceSize bytes, so a
/// cancelled read stops within one piece.
///
/// Cancel and BytesRead may be called from any thread.
class TReadControl {
public:
    /// The largest piece one system read asks for while a control watches (4 MiB).
    static constexpr std::size_t PieceSize = 4 * 1024 * 1024;

    void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
    /// The flag Cancel sets, for engines that take a cancellation flag of their own.
    const std::atomic<bool>& CancelledFlag() const { return FCancelled; }
    /// Bytes read so far under this control.
    std::int64_t BytesRead() const { return FBytesRead.load(std::memory_order_relaxed); }
    void AddBytesRead(std::int64_t bytes) {
        FBytesRead.fetch_add(bytes, std::memory_order_relaxed);
    }

private:
    std::atomic<bool> FCancelled{false};
    std::atomic<std::int64_t> FBytesRead{0};
};

/// Makes the calling thread's reads watched by the control while the scope lives. Scopes do
/// not nest: the inner one replaces the outer one until it ends.
class TReadControlScope {
public:
    explicit TReadControlScope(TReadControl& control);
    ~TReadControlScope();
    TReadControlScope(const TReadControlScope&) = delete;
    TReadControlScope& operator=(const TReadControlScope&) = delete;

    /// The control watching the calling thread, or null.
    static TReadControl* Current();

private:
    TReadControl* FOuter;
};
