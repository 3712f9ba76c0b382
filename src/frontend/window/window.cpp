// The window frontend on SDL2: the picture and the window-system events, with the test
// driver's events fed into SDL's own queue (sdl_test_events.h). Everything else lives in
// frontend_host.
#include "frontend/window/window.h"

#include <SDL.h>
#ifdef _WIN32
#include <windows.h>
#include <d3d9.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "frontend/live/frontend_host.h"
#include "frontend/live/live_input.h"
#include "frontend/live/picture_scaler.h"
#include "run/settings.h"
#include "system/settings_file.h"
#include "system/stop_signals.h"
#include "frontend/live/test_driver.h"
#include "frontend/live/icon.h"
#include "frontend/live/stick_marker.h"
#include "frontend/live/aim_marker.h"
#include "frontend/live/overlay.h"
#include "frontend/live/view_fit.h"
#include "frontend/window/bare_x11.h"
#include "frontend/window/sdl_test_events.h"
#include "frontend/window/x11_watch.h"
#include "platform/pointer.h"
#include "platform/screen.h"

// The key translation works on SDL's values without SDL's headers; they must agree.
static_assert(keycode::enter == SDLK_RETURN && keycode::escape == SDLK_ESCAPE && keycode::backspace == SDLK_BACKSPACE);
static_assert(keycode::tab == SDLK_TAB && keycode::space == SDLK_SPACE && keycode::del == SDLK_DELETE);
static_assert(keycode::f1 == SDLK_F1 && keycode::f10 == SDLK_F10 && keycode::f11 == SDLK_F11 && keycode::f12 == SDLK_F12);
static_assert(keycode::insert == SDLK_INSERT && keycode::home == SDLK_HOME && keycode::pageUp == SDLK_PAGEUP);
static_assert(keycode::end == SDLK_END && keycode::pageDown == SDLK_PAGEDOWN);
static_assert(keycode::up == SDLK_UP && keycode::down == SDLK_DOWN && keycode::left == SDLK_LEFT &&
              keycode::right == SDLK_RIGHT);
static_assert(keycode::keypadEnter == SDLK_KP_ENTER && keycode::keypad1 == SDLK_KP_1 &&
              keycode::keypad9 == SDLK_KP_9 && keycode::keypad0 == SDLK_KP_0);
static_assert(keycode::keypadPlus == SDLK_KP_PLUS && keycode::keypadMinus == SDLK_KP_MINUS &&
              keycode::keypadMultiply == SDLK_KP_MULTIPLY && keycode::keypadDivide == SDLK_KP_DIVIDE &&
              keycode::keypadPeriod == SDLK_KP_PERIOD);
static_assert(SDLK_a == 'a' && SDLK_0 == '0' && SDLK_PLUS == '+' && SDLK_BACKQUOTE == '`' && SDLK_LEFTBRACKET == '[');
static_assert(SDLK_F2 == SDLK_F1 + 1 && SDLK_F10 == SDLK_F1 + 9 && SDLK_KP_9 == SDLK_KP_1 + 8);
// The pad's buttons by position, in SDL's order.
static_assert(static_cast<int>(PadButton::a) == SDL_CONTROLLER_BUTTON_A &&
              static_cast<int>(PadButton::start) == SDL_CONTROLLER_BUTTON_START &&
              static_cast<int>(PadButton::leftShoulder) == SDL_CONTROLLER_BUTTON_LEFTSHOULDER &&
              static_cast<int>(PadButton::dpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(keymod::leftShift == KMOD_LSHIFT && keymod::shift == KMOD_SHIFT && keymod::leftCtrl == KMOD_LCTRL &&
              keymod::ctrl == KMOD_CTRL && keymod::leftAlt == KMOD_LALT && keymod::alt == KMOD_ALT &&
              keymod::numLock == KMOD_NUM);

namespace {

class SdlDisplay : public Display {
public:
    // Null (and `error` set) when no window can be had.
    static std::unique_ptr<SdlDisplay> open(const Options& options, TestDriver test, std::string& error);
    ~SdlDisplay() override;

    void show(const Picture& picture) override;
    bool poll(InputEvent& event) override;
    bool wait(InputEvent& event, int timeoutMs) override;
    void setCapture(bool on) override;
    void toggleFullscreen() override;
    void setFullscreen(bool on);
    void setStickMarker(bool on) override;
    void setAimMarker(bool on) override { aimMarker_ = on; }
    void frameStarting(int64_t frame) override { test_.frameStarting(frame); }
    bool injectNext() override { return test_.injectNext(); }
    bool lost() override { return displayLost(); }

private:
    SdlDisplay() = default;
    bool decode(const SDL_Event& sdl, InputEvent& event);
    void dropTextures();
    bool makeSource();
    void drawStickMarker(const ViewRect& view);
    void drawAimMarker(const ViewRect& view, Aim aim);
    void drawOverlayBoxes();
    void padOpened(int deviceIndex);
    bool padClosed(SDL_JoystickID id);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;  // the picture in true colour (with a GPU)
    SDL_Texture* sharp_ = nullptr;   // the picture enlarged by whole factors
    int sharpW_ = 0, sharpH_ = 0;
    bool targets_ = false;
    int maxTextureW_ = 0, maxTextureH_ = 0;
    bool focusPending_ = false;
    bool pads_ = false;                            // the game controller subsystem is up
    std::vector<SDL_GameController*> controllers_;
    bool marker_ = false;
    bool aimMarker_ = false;
    int windowedW_ = 320, windowedH_ = 240;  // the size to go back to from full screen
    // Full screen done by hand, where no window manager would do it, and the place to go
    // back to.
    bool placedFullscreen_ = false;
    WindowPlace windowedPlace_;
    // The test hook: when its events fall due, and the same events as SDL's.
    TestDriver test_;
    SdlTestEvents testEvents_;
    bool software_ = false;  // the renderer has no GPU behind it
    uint32_t colours_[256] = {};           // the colour table as 32-bit pixels
    uint8_t coloursFrom_[256][3] = {};     // the colour table colours_ was made from
    int pictureW_ = screenWidth, pictureH_ = screenHeight;  // the size source_ was made for
    // What the window shows now, so an unchanged picture is not drawn again.
    bool shown_ = false;
    std::vector<uint8_t> shownFrame_;
    int shownW_ = 0, shownH_ = 0;
    bool shownMarker_ = false;
    std::optional<Aim> shownAim_;  // the aim marker as shown; none when hidden
    int shownStickX_ = 0, shownStickY_ = 0;
    OverlayDrawing overlay_, shownOverlay_;
    std::vector<SDL_Rect> overlayRects_;
};

// Whether the current OpenGL context draws on one of the CPU rasterisers: Mesa's (llvmpipe,
// softpipe), as on virtual machines and virtual displays, or Windows' own GDI one.
bool currentOpenGlIsSoftware() {
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    if (!name) return false;
    const char* n = reinterpret_cast<const char*>(name);
    return std::strstr(n, "llvmpipe") || std::strstr(n, "softpipe") || std::strstr(n, "Software Rasterizer") ||
           std::strstr(n, "GDI Generic");
}

#ifdef _WIN32
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// OpenGL's own answer, from a hidden window of its own made for the question.
bool softwareOpenGl() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) return false;
    bool software = false;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        software = currentOpenGlIsSoftware();
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return software;
}

// A Direct3D adapter that is the CPU: Windows' own Basic Render Driver (WARP), or, under
// Wine, Direct3D made from OpenGL on one of Mesa's CPU rasterisers.
bool isSoftwareAdapter(const char* description, unsigned long vendor, unsigned long device) {
    if (vendor == 0x1414 && device == 0x8c) return true;  // Microsoft Basic Render Driver
    for (const char* name : {"llvmpipe", "softpipe", "Basic Render", "SwiftShader", "Software"})
        if (std::strstr(description, name)) return true;
    return false;
}
#endif

// Whether `renderer` draws on the CPU though SDL counts it as accelerated: OpenGL on a
// CPU rasteriser, or Direct3D on one (Windows' WARP; Wine's Direct3D on such an OpenGL).
bool onSoftwareRasteriser(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
#ifdef _WIN32
    if (std::strcmp(info.name, "direct3d") == 0) {
        IDirect3DDevice9* device = SDL_RenderGetD3D9Device(renderer);
        if (!device) return false;
        IDirect3D9* d3d = nullptr;
        D3DDEVICE_CREATION_PARAMETERS made{};
        D3DADAPTER_IDENTIFIER9 adapter{};
        const bool known = SUCCEEDED(device->GetDirect3D(&d3d)) && SUCCEEDED(device->GetCreationParameters(&made)) &&
                           SUCCEEDED(d3d->GetAdapterIdentifier(made.AdapterOrdinal, 0, &adapter));
        if (d3d) d3d->Release();
        device->Release();
        if (known && isSoftwareAdapter(adapter.Description, adapter.VendorId, adapter.DeviceId)) return true;
        // Wine makes Direct3D from OpenGL and names a made-up card: OpenGL tells the truth.
        return underWine() && softwareOpenGl();
    }
#endif
    return std::strncmp(info.name, "opengl", 6) == 0 && currentOpenGlIsSoftware();
}

std::unique_ptr<SdlDisplay> SdlDisplay::open(const Options& options, TestDriver test, std::string& error) {
    std::unique_ptr<SdlDisplay> d(new SdlDisplay());
    d->test_ = std::move(test);
    if (!d->testEvents_.start(d->test_.events(), error)) return nullptr;

    // Stop signals are ours (they end the session at a frame boundary), not a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // Without a pad subsystem the game still plays with the mouse: no error.
    if (options.gamepad) {
        // The test hook's virtual pad has no window system focus to follow.
        if (d->test_.active()) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        d->pads_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        d->testEvents_.allowPad(d->pads_);
    }
    // With no display SDL falls back to drivers that show nothing; only take those when
    // asked for by name (as the tests do).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strstr(asked, driver))) {
        error = "no display found";
        return nullptr;
    }
    SDL_Rect usable{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
    }
    int scale = options.scale <= 0 ? defaultScale(usable.w, usable.h) : fittingScale(options.scale, usable.w, usable.h);
    if (scale != options.scale && options.scale > 0)
        std::fprintf(stderr, "caveflyer: a scale of %d (%dx%d) does not fit the desktop (%dx%d); using %d (%dx%d)\n",
                     options.scale, 320 * options.scale, 240 * options.scale, usable.w, usable.h, scale, 320 * scale,
                     240 * scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    d->window_ = SDL_CreateWindow("caveflyer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                  240 * scale, flags);
    d->windowedW_ = 320 * scale;
    d->windowedH_ = 240 * scale;
    if (!d->window_) {
        error = SDL_GetError();
        return nullptr;
    }
    watchDisplay(d->window_);
    SDL_SetWindowMinimumSize(d->window_, 320, 240);
    std::vector<uint32_t> icon = iconPixels(64);
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(d->window_, surface);  // SDL keeps its own copy
        SDL_FreeSurface(surface);
    }
    // Pacing is ours (--fps 0 means no cap at all), so no vertical sync.
    // Without a GPU the window surface goes to the display directly (shared memory on X11),
    // not through an OpenGL texture that a software rasteriser would draw again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    d->renderer_ = SDL_CreateRenderer(d->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    // A renderer named by SDL_RENDER_DRIVER is the player's choice, kept as it is.
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (d->renderer_ && !(named && *named) && onSoftwareRasteriser(d->renderer_)) {
        // "Accelerated" drawing done by the CPU: our own whole-factor step is cheaper.
        SDL_DestroyRenderer(d->renderer_);
        d->renderer_ = SDL_CreateRenderer(d->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!d->renderer_) d->renderer_ = SDL_CreateRenderer(d->window_, -1, 0);
    if (!d->renderer_) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(d->renderer_, &info) == 0) {
        d->maxTextureW_ = info.max_texture_width;
        d->maxTextureH_ = info.max_texture_height;
        d->software_ = (info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_ACCELERATED);
        // The test hook's word of the renderer taken (CAVEFLYER_TEST_RENDERER=FILE).
        if (info.name) d->test_.reportRenderer(info.name);
    }
    d->targets_ = SDL_RenderTargetSupported(d->renderer_);
    if (!d->makeSource()) {
        error = SDL_GetError();
        return nullptr;
    }
    // Made as a window first: where no window manager runs, full screen is placed by hand,
    // and the window is where it goes back to. Last, as SDL's size hints resize the window.
    if (options.fullscreen) d->setFullscreen(true);
    SDL_StartTextInput();
    d->focusPending_ = (SDL_GetWindowFlags(d->window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    return d;
}

SdlDisplay::~SdlDisplay() {
    if (displayLost()) {
        // Tearing down the renderer on a dead connection can wait for ever; the process
        // ends next, and the system frees what is left.
        std::fprintf(stderr, "caveflyer: the window is gone (%s); the session ended as if closed\n",
                     displayLossReason());
        return;
    }
    if (window_) setCapture(false);
    test_.writeShot();
    for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
    testEvents_.stop();
    dropTextures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void SdlDisplay::dropTextures() {
    if (sharp_) SDL_DestroyTexture(sharp_);
    if (source_) SDL_DestroyTexture(source_);
    sharp_ = source_ = nullptr;
    sharpW_ = sharpH_ = 0;
}

bool SdlDisplay::makeSource() {
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureW_,
                                pictureH_);
    if (!source_) return false;
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    return true;
}

void SdlDisplay::show(const Picture& picture) {
    if (displayLost()) return;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const size_t bytes = static_cast<size_t>(picture.width) * picture.height;
    const bool coloursChanged = std::memcmp(coloursFrom_, colourTable, sizeof colourTable) != 0;
    const std::optional<Aim> aim =
        aimMarker_ && picture.markers ? std::optional<Aim>(picture.aim) : std::nullopt;
    const bool marker = marker_ && picture.markers;
    const ViewRect view = letterbox(outW, outH);
    overlay_.clear();
    if (picture.overlay) drawOverlay(*picture.overlay, outW, outH, view, overlay_);
    // Nothing new to present: the window already shows this picture in these colours.
    if (shown_ && !coloursChanged && outW == shownW_ && outH == shownH_ && marker == shownMarker_ && aim == shownAim_ &&
        (!marker || (pointerDriver.x == shownStickX_ && pointerDriver.y == shownStickY_)) &&
        overlay_.boxes() == shownOverlay_.boxes() &&
        picture.width == pictureW_ && picture.height == pictureH_ &&
        std::memcmp(shownFrame_.data(), picture.pixels, bytes) == 0)
        return;
    if (coloursChanged || !shown_) {
        coloursToArgb(colourTable, colours_);
        std::memcpy(coloursFrom_, colourTable, sizeof colourTable);
    }
    if (picture.width != pictureW_ || picture.height != pictureH_) {
        dropTextures();
        pictureW_ = picture.width;
        pictureH_ = picture.height;
    }

    SDL_Texture* shown = nullptr;
    if (software_) {
        // No GPU: the picture is fitted to the view here, by nearest neighbour, each row
        // widened once and copied to the rows that show it; SDL then only copies it out.
        // (Its own stretch on the CPU cost more than the whole game.)
        const int w = std::max(view.w, 1), h = std::max(view.h, 1);
        if (!sharp_ || w != sharpW_ || h != sharpH_) {
            if (sharp_) SDL_DestroyTexture(sharp_);
            // In the window's own format where that is ours with alpha ignored: SDL's copy
            // to the window is then a plain copy, not a conversion pixel by pixel.
            const Uint32 native = SDL_GetWindowPixelFormat(window_);
            const Uint32 format =
                native == SDL_PIXELFORMAT_RGB888 ? native : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
            sharp_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, w, h);
            sharpW_ = w;
            sharpH_ = h;
        }
        void* texels = nullptr;
        int pitch = 0;
        if (sharp_ && SDL_LockTexture(sharp_, nullptr, &texels, &pitch) == 0) {
            fitPicture(picture.pixels, picture.width, picture.height, colours_, w, h, static_cast<uint32_t*>(texels),
                       pitch / 4);
            SDL_UnlockTexture(sharp_);
            shown = sharp_;
        }
    } else {
        // A GPU: hand it the small picture and let it enlarge.
        if (!source_ && !makeSource()) return;
        void* texels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(source_, nullptr, &texels, &pitch) != 0) return;
        enlargePicture(picture.pixels, picture.width, picture.height, colours_, 1, 1, static_cast<uint32_t*>(texels),
                       pitch / 4);
        SDL_UnlockTexture(source_);
        shown = source_;
        if (targets_ && view.w > 0) {
            // Sharp and even: whole factors by nearest neighbour, the rest by linear filtering.
            const Prescale k = prescaleFor(view, picture.width, picture.height, maxTextureW_, maxTextureH_);
            const int w = picture.width * k.kx, h = picture.height * k.ky;
            if (!sharp_ || w != sharpW_ || h != sharpH_) {
                if (sharp_) SDL_DestroyTexture(sharp_);
                sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
                sharpW_ = w;
                sharpH_ = h;
                if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
            }
            if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
                SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
                shown = sharp_;
            }
            SDL_SetRenderTarget(renderer_, nullptr);
        }
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (software_ && view.w > 0) {
        // Only the bars: the picture covers the rest, and clearing all of it costs a frame's
        // worth of memory traffic on the CPU.
        const SDL_Rect bars[] = {{0, 0, outW, view.y},
                                 {0, view.y + view.h, outW, outH - view.y - view.h},
                                 {0, view.y, view.x, view.h},
                                 {view.x + view.w, view.y, outW - view.x - view.w, view.h}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    } else {
        SDL_RenderClear(renderer_);
    }
    if (view.w > 0 && shown) {
        const SDL_Rect dst{view.x, view.y, view.w, view.h};
        SDL_RenderCopy(renderer_, shown, nullptr, &dst);
    }
    if (marker) drawStickMarker(view);
    if (aim) drawAimMarker(view, *aim);
    drawOverlayBoxes();
    // The test driver keeps what the window shows, marker and all.
    if (test_.wantsShot())
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, test_.shotBuffer(outW, outH), outW * 3);
    SDL_RenderPresent(renderer_);
    shown_ = true;
    shownMarker_ = marker;
    shownOverlay_ = overlay_;
    shownAim_ = aim;
    shownStickX_ = pointerDriver.x;
    shownStickY_ = pointerDriver.y;
    shownW_ = outW;
    shownH_ = outH;
    shownFrame_.assign(picture.pixels, picture.pixels + bytes);
}

void SdlDisplay::setStickMarker(bool on) { marker_ = on; }

// Over the picture, in the window's pixels: the frame buffer never holds the marker.
void SdlDisplay::drawStickMarker(const ViewRect& view) {
    if (!pointerDriver.present) return;
    const DriverRange range{pointerDriver.xMin, pointerDriver.xMax, pointerDriver.yMin, pointerDriver.yMax};
    const StickMarkerShape m = stickMarker(pointerDriver.x, pointerDriver.y, view, range);
    if (m.frame.w <= 0) return;
    auto rect = [](const MarkerBox& b) { return SDL_Rect{b.x, b.y, b.w, b.h}; };
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    const SDL_Rect frame = rect(m.frame), turnRest = rect(m.turnRest), speedRest = rect(m.speedRest);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 90);
    SDL_RenderFillRect(renderer_, &frame);
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 40);
    SDL_RenderFillRect(renderer_, &turnRest);
    SDL_RenderFillRect(renderer_, &speedRest);
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 110);
    SDL_RenderDrawRect(renderer_, &frame);
    SDL_RenderDrawLine(renderer_, m.centreX, m.frame.y, m.centreX, m.frame.y + m.frame.h - 1);
    SDL_RenderDrawLine(renderer_, m.frame.x, m.centreY, m.frame.x + m.frame.w - 1, m.centreY);
    // Green at rest, amber while the stick turns or moves the craft.
    if (m.turning || m.moving) SDL_SetRenderDrawColor(renderer_, 255, 176, 32, 230);
    else SDL_SetRenderDrawColor(renderer_, 64, 230, 96, 230);
    const SDL_Rect dot = rect(m.stick);
    // A line from the rest position: which way, and how far, the stick has to go back.
    SDL_RenderDrawLine(renderer_, m.centreX, m.centreY, dot.x + dot.w / 2, dot.y + dot.h / 2);
    SDL_RenderFillRect(renderer_, &dot);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
}

void SdlDisplay::drawAimMarker(const ViewRect& view, Aim aim) {
    const AimMarkerShape m = aimMarker(aim, view);
    if (m.lineWidth <= 0) return;
    const int t = m.lineWidth;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, m.shadow.r, m.shadow.g, m.shadow.b, m.shadow.a);
    for (const MarkerBox& arm : m.arms) {
        const SDL_Rect r{arm.x - t, arm.y - t, arm.w + 2 * t, arm.h + 2 * t};
        SDL_RenderFillRect(renderer_, &r);
    }
    SDL_SetRenderDrawColor(renderer_, m.colour.r, m.colour.g, m.colour.b, m.colour.a);
    for (const MarkerBox& arm : m.arms) {
        const SDL_Rect r{arm.x, arm.y, arm.w, arm.h};
        SDL_RenderFillRect(renderer_, &r);
    }
    if (m.frame.w > 0) {
        const MarkerBox& f = m.frame;
        const SDL_Rect sides[] = {{f.x, f.y, f.w, t}, {f.x, f.y + f.h - t, f.w, t},
                                  {f.x, f.y + t, t, f.h - 2 * t}, {f.x + f.w - t, f.y + t, t, f.h - 2 * t}};
        SDL_RenderFillRects(renderer_, sides, 4);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
}

// Over the picture and its bars, in the window's pixels: the frame buffer never holds it.
void SdlDisplay::drawOverlayBoxes() {
    if (overlay_.boxes().empty()) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    const std::vector<OverlayBox>& boxes = overlay_.boxes();
    // Runs of one colour go in one call.
    for (size_t i = 0; i < boxes.size();) {
        const MarkerColour c = boxes[i].colour;
        overlayRects_.clear();
        size_t j = i;
        for (; j < boxes.size(); ++j) {
            const MarkerColour d = boxes[j].colour;
            if (d.r != c.r || d.g != c.g || d.b != c.b || d.a != c.a) break;
            overlayRects_.push_back(SDL_Rect{boxes[j].x, boxes[j].y, boxes[j].w, boxes[j].h});
        }
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderFillRects(renderer_, overlayRects_.data(), static_cast<int>(overlayRects_.size()));
        i = j;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
}

void SdlDisplay::padOpened(int deviceIndex) {
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    for (SDL_GameController* open : controllers_)
        if (open == c) {
            SDL_GameControllerClose(c);  // opened twice: SDL counts, one close keeps it open
            return;
        }
    controllers_.push_back(c);
}

bool SdlDisplay::padClosed(SDL_JoystickID id) {
    for (size_t i = 0; i < controllers_.size(); ++i)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controllers_[i])) == id) {
            SDL_GameControllerClose(controllers_[i]);
            controllers_.erase(controllers_.begin() + static_cast<long>(i));
            return true;
        }
    return false;
}

bool SdlDisplay::decode(const SDL_Event& sdl, InputEvent& e) {
    using Kind = InputEvent::Kind;
    e = InputEvent{};
    switch (sdl.type) {
    case SDL_QUIT: e.kind = Kind::quit; return true;
    case SDL_WINDOWEVENT:
        switch (sdl.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: e.kind = Kind::focusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: e.kind = Kind::focusLost; return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window system may have lost the picture: draw it again.
            shown_ = false;
            e.kind = Kind::redraw;
            return true;
        default: return false;
        }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // The textures' contents (or the textures) are gone: make them again.
        dropTextures();
        shown_ = false;
        e.kind = Kind::redraw;
        return true;
    case SDL_MOUSEMOTION:
        if (sdl.motion.which == SDL_TOUCH_MOUSEID) return false;
        e.kind = Kind::motion;
        e.dx = sdl.motion.xrel;
        e.dy = sdl.motion.yrel;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (sdl.button.which == SDL_TOUCH_MOUSEID) return false;
        if (sdl.button.button == SDL_BUTTON_LEFT) e.button = 1;
        else if (sdl.button.button == SDL_BUTTON_RIGHT) e.button = 2;
        else if (sdl.button.button == SDL_BUTTON_MIDDLE) e.button = 4;
        else return false;
        e.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? Kind::buttonDown : Kind::buttonUp;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        e.kind = sdl.type == SDL_KEYDOWN ? Kind::keyDown : Kind::keyUp;
        e.keycode = sdl.key.keysym.sym;
        e.modifiers = sdl.key.keysym.mod;
        e.repeat = sdl.key.repeat != 0;
        return true;
    case SDL_TEXTINPUT:
        e.kind = Kind::text;
        e.text = sdl.text.text;
        return true;
    case SDL_CONTROLLERDEVICEADDED:
        // Plugged in while playing, or there from the start: SDL announces both.
        padOpened(sdl.cdevice.which);
        return false;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (!padClosed(sdl.cdevice.which)) return false;
        e.kind = Kind::padRemoved;
        return true;
    case SDL_CONTROLLERAXISMOTION:
        switch (sdl.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: e.axis = PadAxis::leftX; break;
        case SDL_CONTROLLER_AXIS_LEFTY: e.axis = PadAxis::leftY; break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: e.axis = PadAxis::leftTrigger; break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: e.axis = PadAxis::rightTrigger; break;
        default: return false;
        }
        e.kind = Kind::padAxis;
        e.value = sdl.caxis.value;
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (sdl.cbutton.button > SDL_CONTROLLER_BUTTON_DPAD_RIGHT) return false;
        e.kind = sdl.type == SDL_CONTROLLERBUTTONDOWN ? Kind::padButtonDown : Kind::padButtonUp;
        e.padButton = static_cast<PadButton>(sdl.cbutton.button);
        return true;
    default: return false;
    }
}

bool SdlDisplay::poll(InputEvent& event) {
    if (displayLost()) return false;
    if (focusPending_) {
        focusPending_ = false;
        event = InputEvent{};
        event.kind = InputEvent::Kind::focusGained;
        return true;
    }
    SDL_Event sdl;
    for (;;) {
        if (SDL_PollEvent(&sdl)) {
            if (decode(sdl, event)) return true;
            continue;
        }
        // One at a time: SDL drops queued motion when the capture changes, as a person's
        // motion before the capture would never have reached it either.
        const std::optional<size_t> due = test_.nextDue();
        if (!due) return false;
        testEvents_.push(*due, window_);
    }
}

bool SdlDisplay::wait(InputEvent& event, int timeoutMs) {
    if (displayLost()) return false;
    if (poll(event)) return true;
    SDL_Event sdl;
    if (!SDL_WaitEventTimeout(&sdl, timeoutMs)) return false;
    if (!decode(sdl, event)) event = InputEvent{};
    return true;
}

void SdlDisplay::setCapture(bool on) {
    if (on) {
        // Without relative mode (some window systems refuse it) grab the pointer instead.
        if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) {
            SDL_SetWindowGrab(window_, SDL_TRUE);
            SDL_ShowCursor(SDL_DISABLE);
        }
    } else {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_SetWindowGrab(window_, SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
    }
}

void SdlDisplay::toggleFullscreen() {
    setFullscreen(!placedFullscreen_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0);
}

void SdlDisplay::setFullscreen(bool on) {
    shown_ = false;
    if (placedFullscreen_ || (on && withoutWindowManager(window_))) {
        // Nobody would carry out SDL's request: cover the screen, borderless, and later
        // give the window its old place and size back.
        if (on == placedFullscreen_) return;
        SDL_Rect screen{0, 0, 0, 0};
        if (on && (!windowPlace(window_, windowedPlace_) ||
                   SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) != 0))
            return;
        if (placeWindow(window_, on ? WindowPlace{screen.x, screen.y, screen.w, screen.h} : windowedPlace_))
            placedFullscreen_ = on;
        SDL_PumpEvents();  // SDL learns the new size before the next picture
        return;
    }
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (on == full) return;
    if (on) SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Some window managers leave the window at the screen's size.
    if (!on) SDL_SetWindowSize(window_, windowedW_, windowedH_);
}

}  // namespace

int runWindow(const Options& commandLine) {
    // The settings file under the command line; a bad file costs a warning, never the game.
    Options options = commandLine;
    SettingsFile settings;
    if (!commandLine.noSettings) {
        settings = loadSettings(defaultSettingsPath());
        for (const std::string& warning : settings.warnings) std::fprintf(stderr, "caveflyer: %s\n", warning.c_str());
        applySettings(options, settings.parsed);
    }
    FrontendInputs inputs = loadFrontendInputs(options);
    if (!inputs.error.empty()) {
        std::fprintf(stderr, "caveflyer: %s\n", inputs.error.c_str());
        return inputs.status;
    }
    TestDriver test;
    if (std::string error; !TestDriver::fromEnvironment(test, error)) {
        std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
        return 2;
    }
    std::string error;
    std::unique_ptr<SdlDisplay> display = SdlDisplay::open(options, std::move(test), error);
    if (!display) {
        std::fprintf(stderr, "caveflyer: cannot open a window (%s); run with --headless to play without one\n",
                     error.c_str());
        SDL_Quit();
        return 1;
    }
    LiveEnd end;
    end.fullscreen = options.fullscreen;
    end.stickMarker = options.stickMarker;
    end.aimMarker = options.aimMarker;
    // What went to standard error goes on the screen too: a double-clicked program has no
    // standard error to read.
    std::vector<std::string> notices = settings.warnings;
    if (!settings.path.empty() && !settings.text.empty() && isReadOnlyFile(settings.path))
        notices.push_back("the settings file is read-only: changes made while playing are not saved");
    const int status = runFrontend(options, std::move(inputs.replay), *display, &end, notices);
    display.reset();
    if (!commandLine.noSettings)
        if (const std::string failure = saveSettingsChanges(settings, options, end.fullscreen, end.stickMarker,
                                                                        end.aimMarker, end.cardSeen);
            !failure.empty())
            std::fprintf(stderr, "caveflyer: %s\n", failure.c_str());
    return status;
}

void showFatalMessage(const std::string& text) {
    // SDL's message box needs no window and no SDL_Init; the text without its last line
    // break, and without the program's name before each line, which the title gives.
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (line.starts_with("caveflyer: ")) line.remove_prefix(11);
        if (!line.empty()) {
            if (!shown.empty()) shown += '\n';
            shown.append(line);
        }
        at = end + 1;
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "caveflyer", shown.c_str(), nullptr);
}
