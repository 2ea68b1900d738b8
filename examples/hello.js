// Shows a Quenlow pop-up from JScript.
// Run: cscript //nologo hello.js   (after: regsvr32 Quenlow.dll)
// WScript.Shell's Popup keeps the thread's messages flowing while it waits.
var display = new ActiveXObject("Quenlow.Display");
display.Icon = 7;
display.Header = "Feed updated";
display.Body = "<b>3</b> new articles in <i>Release notes</i>.";
display.DisplayTimeSeconds = 6;
display.Popup();

var shell = new ActiveXObject("WScript.Shell");
shell.Popup("A pop-up is showing. This box closes itself in 8 seconds.", 8, "Quenlow example", 64);
