// tondo-webview: the page engine of tondo's web view. Runs WebKitGTK in its own process, so
// GTK never runs inside the host, and shows the page in a GtkPlug that the plug-in embeds with
// XEmbed. Talks to the plug-in over the socket it inherits as descriptor 3 (HelperFrames.h) and
// leaves as soon as that socket closes or its parent dies.

#include "HelperFrames.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <X11/extensions/XInput2.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace frames = tondo::webview::frames;

namespace
{
constexpr int socketFd = 3;
constexpr const char* scheme = "juce";
constexpr const char* messageHandlerName = "__JUCE__";

//==============================================================================
// Confinement. The web view shows our resource provider's page and nothing else: documents in
// the top frame and in frames come only from the resource scheme's origin (or are blank), every
// response from that origin carries a content security policy that keeps scripts, frames and
// connections to the same origin, and native integration (the start scripts and the message
// handler) exists only for that origin. A page that tries anything else stays where it is.
constexpr const char* ownOrigin = "juce://juce.backend/";

// Scripts, frames, connections, workers and forms: this origin only. Styles may be inline (the
// page styles its own elements), images may also be data or blob URLs, plugins never.
constexpr const char* contentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; media-src 'self' data: blob:; object-src 'none'; base-uri 'self'; "
    "form-action 'self'";

bool isOwnOrigin(const char* uri)
{
    return uri != nullptr && std::strncmp(uri, ownOrigin, std::strlen(ownOrigin)) == 0;
}

// A document that may be shown: one from our origin, or an empty one (the blank page that stands
// in while the view is hidden, or a frame's initial document, which has its parent's origin).
bool mayShowDocument(const char* uri)
{
    return isOwnOrigin(uri) || (uri != nullptr && (std::strcmp(uri, "about:blank") == 0 ||
                                                   std::strcmp(uri, "about:srcdoc") == 0));
}

struct Helper
{
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* contentManager = nullptr;
    frames::FrameDecoder decoder;
    std::string outgoing;
    guint writeWatch = 0;
    std::size_t scriptBytesInFlight = 0;
    std::uint64_t nextRequestId = 1;
    std::map<std::uint64_t, WebKitURISchemeRequest*> pendingRequests;
};

Helper helper;

[[noreturn]] void leave()
{
    // Nothing to tidy: WebKit's own processes notice their connection to us closing.
    ::_exit(0);
}

//==============================================================================
// Writing. Frames queue in `outgoing`; a watch flushes them when the socket takes more.
gboolean flushOutgoing(gint, GIOCondition, gpointer);

void flush()
{
    while (!helper.outgoing.empty())
    {
        const auto sent = ::send(socketFd, helper.outgoing.data(), helper.outgoing.size(), MSG_NOSIGNAL);
        if (sent > 0)
        {
            helper.outgoing.erase(0, static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (helper.writeWatch == 0)
                helper.writeWatch = g_unix_fd_add(socketFd, G_IO_OUT, flushOutgoing, nullptr);
            return;
        }
        leave();
    }
}

gboolean flushOutgoing(gint, GIOCondition, gpointer)
{
    // flush() adds a fresh watch if the socket fills up again.
    helper.writeWatch = 0;
    flush();
    return G_SOURCE_REMOVE;
}

// Every caller keeps its payload within frames::maxHelperFrameSize: URLs and paths within
// maxUrlSize, page messages within maxPageMessageSize, the rest a few bytes.
void send(frames::Type type, std::string_view payload)
{
    // The plug-in reads all the time; if it stops, only page messages may be lost: without any
    // other frame the two sides no longer agree, and the helper leaves.
    if (helper.outgoing.size() + frames::headerSize + payload.size() > frames::maxQueuedBytes)
    {
        if (type == frames::Type::pageMessage)
            return;
        leave();
    }

    frames::appendFrame(helper.outgoing, type, payload);
    if (helper.writeWatch == 0)
        flush();
}

//==============================================================================
// The resource scheme: requests go to the plug-in, which answers with a resourceAnswer frame.

// The part of the URI after its origin, without a fragment, which is never part of a request:
// "juce://juce.backend/js/a.js?v=1#top" gives "/js/a.js?v=1".
std::string pathOf(const char* uri)
{
    std::string text = uri != nullptr ? uri : "";
    text = text.substr(0, text.find('#'));
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos)
        return "/";
    const auto pathStart = text.find('/', schemeEnd + 3);
    if (pathStart == std::string::npos)
        return "/";
    return text.substr(pathStart);
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer)
{
    const auto path = pathOf(webkit_uri_scheme_request_get_uri(request));
    if (path.size() > frames::maxUrlSize)
    {
        auto* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "request too long");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }

    const auto id = helper.nextRequestId++;
    helper.pendingRequests[id] = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    send(frames::Type::resourceRequest, frames::makeResourceRequest(id, path));
}

void answerRequest(std::string_view payload)
{
    const auto answer = frames::parseResourceAnswer(payload);
    if (!answer.has_value())
        return;

    const auto found = helper.pendingRequests.find(answer->requestId);
    if (found == helper.pendingRequests.end())
        return;

    auto* request = found->second;
    helper.pendingRequests.erase(found);

    auto* bytes = g_bytes_new(answer->data.data(), answer->data.size());
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer->data.size()));

    const std::string mimeType(answer->mimeType);
    webkit_uri_scheme_response_set_status(response, answer->status,
                                          answer->status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, mimeType.empty() ? "application/octet-stream"
                                                                           : mimeType.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", contentSecurityPolicy);
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);

    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    g_object_unref(request);
}

//==============================================================================
// The page.

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    // Frames of other origins never load, so the top document tells whose message this is.
    if (!isOwnOrigin(webkit_web_view_get_uri(helper.view)))
        return;

    auto* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_string(value))
        return;

    gchar* text = jsc_value_to_string(value);
    if (text == nullptr)
        return;

    const auto length = std::strlen(text);
    if (length <= frames::maxPageMessageSize)
        send(frames::Type::pageMessage, std::string_view(text, length));
    g_free(text);
}

// Also opens without flicker: the plug is shown only once a page has finished loading (its
// scripts have run, built the controls and scaled the panel by then), after the plug-in has been
// told. Each navigation hides it again, and a blank page (the plug-in's stand-in for a page it
// unloaded) is never shown. Until then the host's own background shows, and the view's
// background is the page's colour, not white (openWithoutFlicker()).
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_STARTED)
        gtk_widget_hide(helper.plug);
    else if (event == WEBKIT_LOAD_COMMITTED)
        send(frames::Type::pageCommitted, {});
    else if (event == WEBKIT_LOAD_FINISHED)
    {
        const char* uri = webkit_web_view_get_uri(view);
        const std::string_view url = uri != nullptr ? uri : "";
        send(frames::Type::pageLoaded, url.size() <= frames::maxUrlSize ? url : std::string_view());
        if (uri != nullptr && std::strcmp(uri, "about:blank") != 0)
            gtk_widget_show(helper.plug);
    }
}

// Navigations of the top frame and of frames alike, whoever started them.
bool mayNavigate(WebKitPolicyDecision* decision)
{
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
    return request != nullptr && mayShowDocument(webkit_uri_request_get_uri(request));
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer)
{
    // The page lives in one embedded window: no new windows.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !mayNavigate(decision))
    {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void addScript(std::string_view source)
{
    const std::string text(source);
    // Native integration is for our own documents only.
    const auto ownDocumentsPattern = std::string(ownOrigin) + "*";
    const gchar* const ownDocuments[] = {ownDocumentsPattern.c_str(), nullptr};
    auto* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ownDocuments, nullptr);
    webkit_user_content_manager_add_script(helper.contentManager, script);
    webkit_user_script_unref(script);
}

void scriptDone(GObject* view, GAsyncResult* result, gpointer size)
{
    helper.scriptBytesInFlight -= GPOINTER_TO_SIZE(size);
    if (auto* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
        g_object_unref(value);
}

// Scripts are the plug-in's events for the page. A page that does not run them (one that is busy
// for good, say) would have them pile up; past the limit they are dropped, as events for a hidden
// page are.
void runScript(std::string_view source)
{
    const auto cost = source.size() + frames::queuedFrameOverhead;
    if (helper.scriptBytesInFlight + cost > frames::maxQueuedBytes)
        return;

    helper.scriptBytesInFlight += cost;
    webkit_web_view_evaluate_javascript(helper.view, source.data(), static_cast<gssize>(source.size()),
                                        nullptr, nullptr, nullptr, scriptDone, GSIZE_TO_POINTER(cost));
}

//==============================================================================
void handleFrame(const frames::Frame& frame)
{
    switch (frame.type)
    {
    case frames::Type::addScript:
        addScript(frame.payload);
        break;
    case frames::Type::setUserAgent:
        webkit_settings_set_user_agent(webkit_web_view_get_settings(helper.view), frame.payload.c_str());
        break;
    case frames::Type::navigate:
        webkit_web_view_load_uri(helper.view, frame.payload.c_str());
        break;
    case frames::Type::runScript:
        runScript(frame.payload);
        break;
    case frames::Type::resourceAnswer:
        answerRequest(frame.payload);
        break;
    default:
        break;
    }
}

gboolean onSocketReadable(gint fd, GIOCondition condition, gpointer)
{
    char buffer[65536];

    for (;;)
    {
        const auto got = ::read(fd, buffer, sizeof(buffer));
        if (got > 0)
        {
            helper.decoder.feed(buffer, static_cast<std::size_t>(got));
            while (auto frame = helper.decoder.next())
                handleFrame(*frame);
            if (helper.decoder.isBroken())
                leave();
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        leave(); // end-of-file or error: the plug-in has gone
    }

    if ((condition & (G_IO_HUP | G_IO_ERR)) != 0)
        leave();
    return G_SOURCE_CONTINUE;
}

//==============================================================================
// A plug-in window has no browser menu (Back, Forward, Stop, Reload), whatever the page does.
gboolean refuseContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    return TRUE;
}

//==============================================================================
// The keyboard belongs to the host (the page has no text entry): neither the plug nor the view
// ever takes the focus, and the plug asks its embedder for none. X delivers a key to the window
// under the pointer when that lies inside the focused window, and GDK selects key events on the
// plug's window with XInput 2; without that selection the key goes on up to the host's window.
void selectNoKeys(GtkWidget* widget, gpointer)
{
    auto* window = gtk_widget_get_window(widget);
    if (window == nullptr)
        return;

    auto* display = GDK_WINDOW_XDISPLAY(window);
    const auto xid = GDK_WINDOW_XID(window);
    gdk_x11_display_error_trap_push(gdk_window_get_display(window));
    int count = 0;
    if (auto* masks = XIGetSelectedEvents(display, xid, &count))
    {
        for (int i = 0; i < count; ++i)
        {
            auto& mask = masks[i];
            for (const int type : {XI_KeyPress, XI_KeyRelease})
                if (type / 8 < mask.mask_len)
                    mask.mask[type / 8] &= static_cast<unsigned char>(~(1u << (type % 8)));
        }
        XISelectEvents(display, xid, masks, count);
        XFree(masks);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window));
}

void keepKeyboardWithTheHost()
{
    gtk_widget_set_can_focus(GTK_WIDGET(helper.view), FALSE);
    gtk_window_set_accept_focus(GTK_WINDOW(helper.plug), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(helper.plug), FALSE);
    g_signal_connect_after(helper.plug, "map", G_CALLBACK(selectNoKeys), nullptr);
}

//==============================================================================
// Opening without flicker: onLoadChanged() shows the plug once a page has loaded; until then,
// and around the page, the page's own colour shows instead of white or GTK's grey.
constexpr const char* pageColour = "#fdf3f7";

void openWithoutFlicker()
{
    GdkRGBA pageBackground;
    gdk_rgba_parse(&pageBackground, pageColour);
    webkit_web_view_set_background_color(helper.view, &pageBackground);

    // The plug's own background shows for a moment before WebKit's first frame: the page's colour
    // too, not GTK's grey.
    auto* css = gtk_css_provider_new();
    const auto rule = std::string("* { background-color: ") + pageColour + "; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(helper.plug), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    // An embedder maps a client without XEmbed information at once; GTK writes it only when the
    // plug is first shown. So it says "not mapped" from the start.
    gtk_widget_realize(helper.plug);
    auto* window = gtk_widget_get_window(helper.plug);
    auto* display = GDK_WINDOW_XDISPLAY(window);
    const auto infoAtom = XInternAtom(display, "_XEMBED_INFO", False);
    const long info[2] = {0, 0}; // protocol version 0, flags: not mapped
    XChangeProperty(display, GDK_WINDOW_XID(window), infoAtom, infoAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XFlush(display);
}

//==============================================================================
// Viewability. A host may hide its own window around the plug-in's (Ardour does so when its
// plug-in window is closed) without the plug-in hearing of it, and X tells no descendant when an
// ancestor is unmapped. So the map state of the window the plug is embedded in is polled and every
// change reported; the plug-in unloads the page while it is not viewable. Changes count only once
// that window has been viewable: before the plug is embedded there is none.
constexpr guint viewabilityPollMs = 250;

struct Viewability
{
    bool seen = false;
    bool viewable = false;
};

Viewability viewability;

gboolean pollViewability(gpointer)
{
    auto* window = gtk_widget_get_window(helper.plug);
    if (window == nullptr)
        return G_SOURCE_CONTINUE;

    // The embedder's window, not the plug's own: the plug is hidden on purpose while a page loads.
    auto* display = GDK_WINDOW_XDISPLAY(window);
    auto* gdkDisplay = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(gdkDisplay);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XWindowAttributes attributes{};
    auto ok = XQueryTree(display, GDK_WINDOW_XID(window), &root, &parent, &children, &count) != 0;
    if (children != nullptr)
        XFree(children);
    ok = ok && parent != 0 && parent != root && XGetWindowAttributes(display, parent, &attributes) != 0;
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);

    const auto nowViewable = ok && attributes.map_state == IsViewable;
    if (!viewability.seen)
    {
        viewability.seen = nowViewable;
        viewability.viewable = nowViewable;
        return G_SOURCE_CONTINUE;
    }

    if (nowViewable != viewability.viewable)
    {
        viewability.viewable = nowViewable;
        send(frames::Type::viewability, std::string_view(nowViewable ? "\x01" : "\x00", 1));
    }
    return G_SOURCE_CONTINUE;
}

// The plug-in lets go of the page by taking the plug out of its window (GtkPlug then destroys
// itself, the view with it), or the host destroys the windows around it. Either way the widgets
// are gone and there is nothing left to show: the helper leaves before anything touches them.
void onPlugDestroyed(GtkWidget*, gpointer)
{
    leave();
}

void sendWindowId()
{
    std::string payload;
    frames::appendU64(payload, static_cast<std::uint64_t>(gtk_plug_get_id(GTK_PLUG(helper.plug))));
    send(frames::Type::windowReady, payload);
}

bool hasGpuRenderNode()
{
    auto* dir = ::opendir("/dev/dri");
    if (dir == nullptr)
        return false;

    bool found = false;
    while (auto* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, "renderD", 7) == 0)
            found = true;
    ::closedir(dir);
    return found;
}

void chooseRenderer()
{
    // Without a GPU render node, WebKit's DMA-BUF renderer falls back to a path that keeps the
    // web process busy even for a still page (12 % of a core under Xvfb, against 1 % without
    // it). The environment's own choice wins.
    if (!hasGpuRenderNode())
        ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

void watchParent(const char* parentArgument)
{
    // If the parent dies before this line, getppid() no longer names it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parentArgument != nullptr && std::atol(parentArgument) != static_cast<long>(::getppid()))
        leave();
}
} // namespace

int main(int argc, char** argv)
{
    const char* parent = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--parent-pid") == 0)
            parent = argv[i + 1];

    watchParent(parent);

    if (::fcntl(socketFd, F_GETFD) < 0)
        return 2;
    ::fcntl(socketFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(socketFd, F_SETFL, ::fcntl(socketFd, F_GETFL) | O_NONBLOCK);

    chooseRenderer();

    // XEmbed is X11 only.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        return 3;

    auto* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, scheme, onSchemeRequest, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    helper.contentManager = webkit_user_content_manager_new();
    g_signal_connect(helper.contentManager, "script-message-received::__JUCE__", G_CALLBACK(onScriptMessage),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(helper.contentManager, messageHandlerName);

    helper.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "user-content-manager", helper.contentManager, nullptr));
    g_signal_connect(helper.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    g_signal_connect(helper.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    g_signal_connect(helper.view, "context-menu", G_CALLBACK(refuseContextMenu), nullptr);

    helper.plug = gtk_plug_new(0);
    g_signal_connect(helper.plug, "destroy", G_CALLBACK(onPlugDestroyed), nullptr);
    gtk_container_add(GTK_CONTAINER(helper.plug), GTK_WIDGET(helper.view));
    keepKeyboardWithTheHost();
    gtk_widget_show_all(GTK_WIDGET(helper.view));
    openWithoutFlicker();

    g_unix_fd_add(socketFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onSocketReadable,
                  nullptr);
    sendWindowId();
    g_timeout_add(viewabilityPollMs, pollViewability, nullptr);

    gtk_main();
    leave();
}
