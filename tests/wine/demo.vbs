' The demo of make demo: a few pop-ups through Quenlow.Display.
'   cscript //nologo demo.vbs x86|x64
' The 32-bit run shows three pop-ups, the 64-bit run a fourth one; they
' stack in the same corner because pop-ups find each other by their titles,
' whichever process shows them.
Option Explicit

Dim display, which
which = "x86"
If WScript.Arguments.Count > 0 Then which = WScript.Arguments(0)

Set display = CreateObject("Quenlow.Display")

If which = "x86" Then
    display.Icon = 3                   ' Information
    display.Header = "Backup finished"
    display.Body = "All <b>1,204</b> files were copied to <i>D:\Backup</i>. " & _
                   "<a href=""C:\Backup\report.ini"">Open the report</a>"
    display.DisplayTimeSeconds = 25
    display.Popup

    display.Icon = 6                   ' Mail
    display.Header = "New mail from Dana Whitfield"
    display.Body = "<b>Re: Quarterly figures</b><br>Looks good to me, ship it."
    display.DisplayTimeSeconds = 25
    display.Popup

    display.Icon = 2                   ' Exclamation
    display.Header = "Disk almost full"
    display.Body = "Drive C: has <span style=""color:#c00000""><b>2.1 GB</b></span> left. " & _
                   "<a href=""C:\windows"">Free up space</a>"
    display.PopupHeight = 1500         ' twips: a little taller than the smallest
    display.DisplayTimeSeconds = 25
    display.Popup
Else
    display.Icon = 7                   ' RSS feeds
    display.Header = "3 new articles (64-bit host)"
    display.Body = "<b>Release notes 1.0</b> and two more in <i>Project news</i>."
    display.TransparencyLevel = 92     ' percent opacity
    display.DisplayTimeSeconds = 25
    display.Popup
End If

' A pop-up moves and closes through its thread's messages; the message box
' keeps this thread dispatching them until it is closed.
MsgBox "The " & which & " pop-ups close by themselves. Press OK to end.", 64, "Quenlow demo " & which
