// Message targets on Windows: message-only windows of one window class whose window procedure
// hands the program's messages (WM_USER and up) to the caller's procedure. The caller's procedure
// and pointer live in a small block behind GWLP_USERDATA, set while the window is created and
// freed with its last message (WM_NCDESTROY), so that a procedure may destroy its own window.
#include "tovra/platform/window_messages.h"

#include <new>

namespace tovra::platform
{
namespace
{

constexpr char kClassName[] = "TovraMessageWindow";

struct MessageTarget
{
    TovraMessageProc proc;
    void* pUser;
};

// The block of the window this thread is creating: if its creation fails, CreateMessageWindow
// frees the block, not WM_NCDESTROY.
thread_local MessageTarget* t_pCreating = nullptr;

MessageTarget* TargetOf(HWND hWnd)
{
    char szClass[sizeof kClassName + 1] = {};
    if (hWnd == nullptr || GetClassNameA(hWnd, szClass, static_cast<int>(sizeof szClass)) == 0 ||
        lstrcmpA(szClass, kClassName) != 0)
    {
        return nullptr;
    }
    return reinterpret_cast<MessageTarget*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
}

LRESULT CALLBACK TargetWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCCREATE)
    {
        const auto* pCreate = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
    }
    auto* pTarget = reinterpret_cast<MessageTarget*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY)
    {
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        if (pTarget != t_pCreating)
        {
            delete pTarget;
        }
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }
    if (pTarget != nullptr && uMsg >= WM_USER)
    {
        // The block may be gone once the procedure returns: it is not touched again.
        return pTarget->proc(hWnd, uMsg, wParam, lParam);
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

bool RegisterTargetClass(HINSTANCE hInstance)
{
    WNDCLASSEXA windowClass{};
    if (GetClassInfoExA(hInstance, kClassName, &windowClass))
    {
        return true;
    }
    windowClass.cbSize        = sizeof windowClass;
    windowClass.lpfnWndProc   = TargetWindowProc;
    windowClass.hInstance     = hInstance;
    windowClass.lpszClassName = kClassName;
    // Another thread may have registered it meanwhile.
    return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The module this code is linked into: the class is registered for it.
HINSTANCE ThisModule()
{
    HMODULE hModule = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&TargetWindowProc), &hModule);
    return hModule;
}

} // namespace
} // namespace tovra::platform

extern "C" HWND CreateMessageWindow(TovraMessageProc proc, void* pUser)
{
    using namespace tovra::platform;
    if (proc == nullptr)
    {
        return nullptr;
    }
    const HINSTANCE hInstance = ThisModule();
    if (!RegisterTargetClass(hInstance))
    {
        return nullptr;
    }
    auto* pTarget = new (std::nothrow) MessageTarget{proc, pUser};
    if (pTarget == nullptr)
    {
        return nullptr;
    }
    t_pCreating = pTarget;
    HWND hWnd = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, hInstance,
                                pTarget);
    t_pCreating = nullptr;
    if (hWnd == nullptr)
    {
        delete pTarget;
    }
    return hWnd;
}

extern "C" BOOL DestroyMessageWindow(HWND hWnd)
{
    if (tovra::platform::TargetOf(hWnd) == nullptr)
    {
        return FALSE;
    }
    return DestroyWindow(hWnd);
}

extern "C" void* GetMessageWindowData(HWND hWnd)
{
    const tovra::platform::MessageTarget* pTarget = tovra::platform::TargetOf(hWnd);
    return pTarget != nullptr ? pTarget->pUser : nullptr;
}
