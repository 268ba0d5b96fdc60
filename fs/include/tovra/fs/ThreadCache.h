// CThreadCache: one object per thread, kept from one call to the next and deleted when its thread
// ends. For working memory that a thread reuses (conversion buffers, encoder tables) without
// allocating it again.
//
// Not a thread_local std::unique_ptr: with MinGW-w64 a thread_local variable lives in memory that
// the runtime frees when the thread ends, before it runs the destructors of such variables, so the
// destructor reads freed memory (whatever another thread has put there by then) and deletes that.
// Here the thread's object is held by a thread-specific key, whose end-of-thread call is handed
// the pointer itself; nothing is read from memory that is already gone.
#pragma once

#include <pthread.h>

#include <memory>

namespace tovra::fs
{

template <class T> class CThreadCache
{
  public:
    CThreadCache() noexcept : m_bKey(::pthread_key_create(&m_key, &DeleteObject) == 0) {}
    // The key is never deleted: threads may still use the cache while the program ends, and an
    // object left with a thread at that time is the system's to free.
    ~CThreadCache() = default;

    CThreadCache(const CThreadCache&)            = delete;
    CThreadCache& operator=(const CThreadCache&) = delete;

    // This thread's object, or nullptr when it has none yet.
    [[nodiscard]] T* Get() const noexcept
    {
        return m_bKey ? static_cast<T*>(::pthread_getspecific(m_key)) : nullptr;
    }

    // Makes pObject this thread's object, deleting the one it had. Returns it, or nullptr (and
    // pObject is deleted) when the system cannot keep an object for the thread: the caller then
    // works without the cache.
    T* Keep(std::unique_ptr<T> pObject) noexcept
    {
        if (!m_bKey)
            return nullptr;
        std::unique_ptr<T> pOld(Get());
        if (::pthread_setspecific(m_key, pObject.get()) != 0)
        {
            (void)::pthread_setspecific(m_key, nullptr);
            return nullptr;
        }
        return pObject.release();
    }

  private:
    static void DeleteObject(void* pObject) noexcept { delete static_cast<T*>(pObject); }

    pthread_key_t m_key{};
    bool m_bKey;
};

} // namespace tovra::fs
