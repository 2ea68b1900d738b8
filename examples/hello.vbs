' Shows three Quenlow pop-ups from VBScript.
' Run: cscript //nologo hello.vbs   (after: regsvr32 Quenlow.dll)
'
' A pop-up moves and closes through its thread's window messages, and
' WScript.Sleep does not dispatch them; a message box runs a message loop
' while it is open, so the script waits in one. The pop-ups end with the
' script: close the box once you have seen them.
Option Explicit

Dim display
' Wine's script host prints nothing when CreateObject fails, so say it here.
On Error Resume Next
Set display = CreateObject("Quenlow.Display")
If Err.Number <> 0 Then
    WScript.Echo "Quenlow.Display could not be created (error " & Err.Number & ": " & Err.Description & ")." & vbCrLf & _
        "Check that regsvr32 has registered the Quenlow.dll of this script host's bitness:" & vbCrLf & _
        "x64\Quenlow.dll for a 64-bit host, x86\Quenlow.dll for a 32-bit one" & vbCrLf & _
        "(this host: " & WScript.FullName & "). Under Wine, per-user registration" & vbCrLf & _
        "(regsvr32 /n /i:user) is not used: register machine-wide."
    WScript.Quit 1
End If
On Error GoTo 0

display.Icon = 3                       ' 1 Critical, 2 Exclamation, 3 Information, 4 Question,
                                       ' 5 GuardBlock, 6 Mail, 7 RSSFeeds, 8 Close, 99 no icon
display.Header = "Backup finished"
display.Body = "All <b>1,204</b> files were copied. <a href=""C:\Backup\report.ini"">Open the report</a>"
display.DisplayTimeSeconds = 8         ' 1 to 65; 0 stays until the user closes it
display.Popup

display.Icon = 6
display.Header = "New mail from Dana"
display.Body = "Re: <i>Quarterly figures</i> &mdash; looks good, ship it."
display.Popup

display.Icon = 2
display.Header = "Disk almost full"
display.Body = "Drive C: has <span style=""color:#c00000"">2 GB</span> left."
display.PopupHeight = 1800             ' twips; the smallest is 1230 (82 px at 96 dpi)
display.TransparencyLevel = 90         ' percent opacity; 0 = opaque, not layered
display.Popup

MsgBox "Pop-ups are showing. Click OK to end the example.", vbInformation, "Quenlow example"
