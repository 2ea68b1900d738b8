// Shows a Quenlow pop-up from JScript.
// Run: wscript hello.js   (after: regsvr32 Quenlow.dll)
//
// A pop-up rises, re-stacks and closes through its thread's window
// messages, and WScript.Sleep does not dispatch them. Under wscript,
// WScript.Echo shows a message box on the script's own thread, which runs
// a message loop while it is open, so the script waits in it. Under
// cscript, Echo only prints, so the script waits in WScript.Shell's Popup
// instead: Windows' Popup dispatches the messages, Wine's does not (it
// shows its box from another thread), so under Wine use wscript.
var display = new ActiveXObject("Quenlow.Display");
display.Icon = 7;
display.Header = "Feed updated";
display.Body = "<b>3</b> new articles in <i>Release notes</i>.";
display.DisplayTimeSeconds = 6;
display.Popup();

var text = "A pop-up is showing. Click OK to end the example.";
if (/cscript\.exe$/i.test(WScript.FullName))
    new ActiveXObject("WScript.Shell").Popup(text, 8, "Quenlow example", 64);
else
    WScript.Echo(text);
