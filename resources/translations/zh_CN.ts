<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AccountDialog</name>
    <message>
        <source>Account</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Keep me signed in</source>
        <translation>保持登录</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Send Code</source>
        <translation>发送验证码</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认密码</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>验证码</translation>
    </message>
    <message>
        <source>Change...</source>
        <translation>更改...</translation>
    </message>
    <message>
        <source>Service: %1 (set by VTX_HOST)</source>
        <translation>服务：%1（由 VTX_HOST 指定）</translation>
    </message>
    <message>
        <source>Service: %1</source>
        <translation>服务：%1</translation>
    </message>
    <message>
        <source>The environment variable VTX_HOST decides the address while it is set.</source>
        <translation>设置了环境变量 VTX_HOST 时，服务地址由它决定。</translation>
    </message>
    <message>
        <source>Change the address of the Veltrix service</source>
        <translation>更改 Veltrix 服务的地址</translation>
    </message>
    <message>
        <source>Service Address</source>
        <translation>服务地址</translation>
    </message>
    <message>
        <source>Address of the Veltrix service (https://, or http:// on this computer).
Leave it empty for the default, %1.</source>
        <translation>Veltrix 服务的地址（https://，本机可用 http://）。
留空则使用默认地址 %1。</translation>
    </message>
    <message>
        <source>This address cannot be used: it needs https://, or http:// to this computer (127.0.0.1, ::1 or localhost).</source>
        <translation>无法使用此地址：需要 https://，或指向本机（127.0.0.1、::1 或 localhost）的 http://。</translation>
    </message>
    <message>
        <source>Please enter an email address.</source>
        <translation>请输入邮箱地址。</translation>
    </message>
    <message>
        <source>Please enter your email and password.</source>
        <translation>请输入邮箱和密码。</translation>
    </message>
    <message>
        <source>Passwords do not match.</source>
        <translation>两次输入的密码不一致。</translation>
    </message>
    <message>
        <source>Request completed.</source>
        <translation>请求已完成。</translation>
    </message>
    <message>
        <source>Request failed.</source>
        <translation>请求失败。</translation>
    </message>
</context>
<context>
    <name>AccountSession</name>
    <message>
        <source>Not signed in</source>
        <translation>未登录</translation>
    </message>
</context>
<context>
    <name>AsciiCode</name>
    <message>
        <source>ASCII Code Chart</source>
        <translation>ASCII 码表</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>二进制</translation>
    </message>
    <message>
        <source>Decimal</source>
        <translation>十进制</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>十六进制</translation>
    </message>
    <message>
        <source>Abbr/Glyph</source>
        <translation>缩写/字符</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>说明</translation>
    </message>
</context>
<context>
    <name>Checksum</name>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Checksum-8 (SUM)</source>
        <translation>校验和-8 (SUM)</translation>
    </message>
    <message>
        <source>XOR (BCC)</source>
        <translation>异或 (BCC)</translation>
    </message>
    <message>
        <source>CRC-8</source>
        <translation>CRC-8</translation>
    </message>
    <message>
        <source>CRC-16/MODBUS</source>
        <translation>CRC-16/MODBUS</translation>
    </message>
    <message>
        <source>CRC-32</source>
        <translation>CRC-32</translation>
    </message>
</context>
<context>
    <name>CloudConsoleService</name>
    <message>
        <source>Cloud Console stopped: monthly traffic quota used up. Please top up to continue.</source>
        <translation>云控制台已停止：本月流量额度已用完。请充值后继续。</translation>
    </message>
</context>
<context>
    <name>ConnectionController</name>
    <message>
        <source>Serial Port %1 OPEN FAILED! ERROR: </source>
        <translation>串口 %1 打开失败！错误：</translation>
    </message>
    <message>
        <source>Serial Port %1 OPEN SUCCESS</source>
        <translation>串口 %1 打开成功</translation>
    </message>
    <message>
        <source>Serial Port %1 OPEN FAILED: %2</source>
        <translation>串口 %1 打开失败：%2</translation>
    </message>
    <message>
        <source>Serial Port %1 DISCONNECTED</source>
        <translation>串口 %1 已断开</translation>
    </message>
    <message>
        <source>TCP connect FAILED: %1</source>
        <translation>TCP 连接失败：%1</translation>
    </message>
    <message>
        <source>UDP bind to port %1 FAILED: %2</source>
        <translation>UDP 绑定端口 %1 失败：%2</translation>
    </message>
    <message>
        <source>No UDP peer to reply to yet</source>
        <translation>尚无可回复的 UDP 对端</translation>
    </message>
    <message>
        <source>Serial Port %1 CLOSE FAILED</source>
        <translation>串口 %1 关闭失败</translation>
    </message>
    <message>
        <source>Serial Port %1 CLOSE SUCCESS</source>
        <translation>串口 %1 关闭成功</translation>
    </message>
</context>
<context>
    <name>ConnectionSettingsWidget</name>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>TCP Client</source>
        <translation>TCP 客户端</translation>
    </message>
    <message>
        <source>TCP Server</source>
        <translation>TCP 服务器</translation>
    </message>
    <message>
        <source>UDP Client</source>
        <translation>UDP 客户端</translation>
    </message>
    <message>
        <source>UDP Server</source>
        <translation>UDP 服务器</translation>
    </message>
    <message>
        <source>Default (COM2)</source>
        <translation>默认 (COM2)</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Data Bits</source>
        <translation>数据位</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>校验位</translation>
    </message>
    <message>
        <source>Stop Bits</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>Flow Type</source>
        <translation>流控</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>任意地址</translation>
    </message>
    <message>
        <source>AnyIPv4</source>
        <translation>任意 IPv4 地址</translation>
    </message>
    <message>
        <source>LocalHost</source>
        <translation>本机 (127.0.0.1)</translation>
    </message>
    <message>
        <source>LocalHostIPv6</source>
        <translation>本机 IPv6 (::1)</translation>
    </message>
    <message>
        <source>Dest Host</source>
        <translation>目标主机</translation>
    </message>
    <message>
        <source>Dest Port</source>
        <translation>目标端口</translation>
    </message>
    <message>
        <source>Local Port</source>
        <translation>本地端口</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>主机</translation>
    </message>
    <message>
        <source>Bind</source>
        <translation>绑定地址</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>偶校验</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>奇校验</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>标记校验 (Mark)</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>空格校验 (Space)</translation>
    </message>
    <message>
        <source>RTS/CTS</source>
        <translation>RTS/CTS</translation>
    </message>
    <message>
        <source>XON/XOFF</source>
        <translation>XON/XOFF</translation>
    </message>
    <message>
        <source>%1 (not present)</source>
        <translation>%1 (不存在)</translation>
    </message>
</context>
<context>
    <name>LineEnding</name>
    <message>
        <source>CR (\r)</source>
        <translation>CR (\r)</translation>
    </message>
    <message>
        <source>LF (\n)</source>
        <translation>LF (\n)</translation>
    </message>
    <message>
        <source>CR &amp; LF (\r\n)</source>
        <translation>CR 和 LF (\r\n)</translation>
    </message>
    <message>
        <source>LR &amp; CR (\n\r)</source>
        <translation>LF 和 CR (\n\r)</translation>
    </message>
</context>
<context>
    <name>LogWriter</name>
    <message>
        <source>Please input correct log file name!</source>
        <translation>请输入正确的日志文件名！</translation>
    </message>
    <message>
        <source>Log path is a directory, not a file: %1</source>
        <translation>日志路径是文件夹而不是文件：%1</translation>
    </message>
    <message>
        <source>Could not open log file &apos;%1&apos;: %2</source>
        <translation>无法打开日志文件“%1”：%2</translation>
    </message>
    <message>
        <source>
*** %1 characters of log text were dropped: the log buffer was full ***
</source>
        <translation>
*** 日志缓冲区已满，丢弃了 %1 个字符的日志文本 ***
</translation>
    </message>
    <message>
        <source>Could not write log file &apos;%1&apos;: %2</source>
        <translation>无法写入日志文件“%1”：%2</translation>
    </message>
    <message>
        <source>Could not rotate log file &apos;%1&apos;: %2</source>
        <translation>无法轮换日志文件“%1”：%2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Serial Port %1 OPEN FAILED</source>
        <translation>串口 %1 打开失败</translation>
    </message>
    <message>
        <source>Veltrix</source>
        <translation>Veltrix</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Current log file does not exist.</source>
        <translation>当前日志文件不存在。</translation>
    </message>
    <message>
        <source>Please input correct log file name!</source>
        <translation>请输入正确的日志文件名！</translation>
    </message>
    <message>
        <source>Could not open current log file.</source>
        <translation>无法打开当前日志文件。</translation>
    </message>
    <message>
        <source>Current log folder does not exist.</source>
        <translation>当前日志文件夹不存在。</translation>
    </message>
    <message>
        <source>The Connection will be restored when launched from next time.</source>
        <translation>下次启动程序时将恢复连接。</translation>
    </message>
    <message>
        <source>The changes will take effect when the program is restarted.</source>
        <translation>更改将在程序重新启动后生效。</translation>
    </message>
    <message>
        <source>About Veltrix</source>
        <translation>关于 Veltrix</translation>
    </message>
    <message>
        <source>&lt;h3&gt;About Veltrix&lt;/h3&gt;</source>
        <translation>&lt;h3&gt;关于 Veltrix&lt;/h3&gt;</translation>
    </message>
    <message>
        <source>Verstion:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>CID:</source>
        <translation>CID：</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Connection</source>
        <translation>连接(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>视图(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>工具(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Debug</source>
        <translation>调试(&amp;D)</translation>
    </message>
    <message>
        <source>New...</source>
        <translation>新建...</translation>
    </message>
    <message>
        <source>Open Settings...</source>
        <translation>打开配置...</translation>
    </message>
    <message>
        <source>Save Settings...</source>
        <translation>保存配置...</translation>
    </message>
    <message>
        <source>Save current config</source>
        <translation>保存当前配置</translation>
    </message>
    <message>
        <source>Save Settings As...</source>
        <translation>配置另存为...</translation>
    </message>
    <message>
        <source>Save current settings as new file</source>
        <translation>将当前配置另存为新文件</translation>
    </message>
    <message>
        <source>Log Recording</source>
        <translation>记录日志</translation>
    </message>
    <message>
        <source>Record all port messages as log files</source>
        <translation>将所有端口的收发数据记录为日志文件</translation>
    </message>
    <message>
        <source>View Current Data Log</source>
        <translation>查看当前数据日志</translation>
    </message>
    <message>
        <source>Open Log Folder</source>
        <translation>打开日志文件夹</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>启动</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Add Port</source>
        <translation>添加端口</translation>
    </message>
    <message>
        <source>Remove Port</source>
        <translation>移除端口</translation>
    </message>
    <message>
        <source>Clear All Displays</source>
        <translation>清空所有显示</translation>
    </message>
    <message>
        <source>Clear All Send Histories</source>
        <translation>清空所有发送历史</translation>
    </message>
    <message>
        <source>Restore Last Connection</source>
        <translation>恢复上次连接</translation>
    </message>
    <message>
        <source>Restore last connection when the app launches</source>
        <translation>程序启动时恢复上次的连接</translation>
    </message>
    <message>
        <source>Auto Reconnect</source>
        <translation>自动重连</translation>
    </message>
    <message>
        <source>Automatically reconnect after a serial unplug or TCP connection loss</source>
        <translation>串口拔出或 TCP 连接断开后自动重新连接</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>水平排列</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>垂直排列</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>网格排列</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>自定义排列</translation>
    </message>
    <message>
        <source>Quick Settings...</source>
        <translation>快速设置...</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>窗口置顶</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>Toolbox...</source>
        <translation>工具箱...</translation>
    </message>
    <message>
        <source>ASCII Code...</source>
        <translation>ASCII 码表...</translation>
    </message>
    <message>
        <source>Options...</source>
        <translation>选项...</translation>
    </message>
    <message>
        <source>Homepage</source>
        <translation>主页</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Save Path...</source>
        <translation>保存路径...</translation>
    </message>
    <message>
        <source>Quick Send</source>
        <translation>快速发送</translation>
    </message>
    <message>
        <source>New Connection</source>
        <translation>新建连接</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Main Toolbar</source>
        <translation>主工具栏</translation>
    </message>
    <message>
        <source>Sign In...</source>
        <translation>登录...</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>我的账户</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>Sync Now</source>
        <translation>立即同步</translation>
    </message>
    <message>
        <source>Sync app settings with your account now</source>
        <translation>立即将应用设置与账户同步</translation>
    </message>
    <message>
        <source>Sync Settings...</source>
        <translation>同步设置...</translation>
    </message>
    <message>
        <source>Choose what app settings to sync with your account and how often</source>
        <translation>选择与账户同步哪些应用设置以及同步频率</translation>
    </message>
    <message>
        <source>Let a browser signed in to your account on the Veltrix service watch this device&apos;s ports live and send to them. Data is uploaded only while someone is watching and counts toward your monthly traffic quota.</source>
        <translation>允许在 Veltrix 服务上登录您账户的浏览器实时查看本设备的端口并向其发送数据。仅在有人查看时上传数据，并计入每月流量配额。</translation>
    </message>
    <message>
        <source>Cloud Console</source>
        <translation>云控制台</translation>
    </message>
    <message>
        <source>Permit the Cloud Console to write to this device&apos;s ports. Off means the console is view-only.</source>
        <translation>允许云控制台向本设备的端口写入数据。关闭时控制台只能查看。</translation>
    </message>
    <message>
        <source>Allow Remote Send</source>
        <translation>允许远程发送</translation>
    </message>
    <message>
        <source>Permit the Cloud Console to open, close and reconfigure this device&apos;s ports remotely. Independent of Allow Remote Send.</source>
        <translation>允许云控制台远程打开、关闭和重新配置本设备的端口。与“允许远程发送”相互独立。</translation>
    </message>
    <message>
        <source>Allow Remote Port Control</source>
        <translation>允许远程端口控制</translation>
    </message>
    <message>
        <source>Cl&amp;oud</source>
        <translation>云(&amp;O)</translation>
    </message>
    <message>
        <source>Cloud traffic:</source>
        <translation>云流量：</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>加载中…</translation>
    </message>
    <message>
        <source>Monitor this month:</source>
        <translation>本月监控：</translation>
    </message>
    <message>
        <source>Send this month:</source>
        <translation>本月发送：</translation>
    </message>
    <message>
        <source>Top-up balance:</source>
        <translation>充值余额：</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>邮箱：</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>状态：</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Pending review</source>
        <translation>待审核</translation>
    </message>
</context>
<context>
    <name>MainWindowAccount</name>
    <message>
        <source>Sign in has expired.</source>
        <translation>登录已过期。</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>我的账户</translation>
    </message>
    <message>
        <source>Request failed.</source>
        <translation>请求失败。</translation>
    </message>
    <message>
        <source>Device binding failed.</source>
        <translation>设备绑定失败。</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>网络</translation>
    </message>
    <message>
        <source>Top Up Traffic</source>
        <translation>充值流量</translation>
    </message>
</context>
<context>
    <name>MainWindowDocuments</name>
    <message>
        <source>Veltrix</source>
        <translation>Veltrix</translation>
    </message>
    <message>
        <source>The document has been modified.
Do you want to save your changes?</source>
        <translation>文档已被修改。
是否保存更改？</translation>
    </message>
    <message>
        <source>Save Veltrix</source>
        <translation>保存 Veltrix 配置</translation>
    </message>
    <message>
        <source>Veltrix files (*.vtx)</source>
        <translation>Veltrix 文件 (*.vtx)</translation>
    </message>
    <message>
        <source>Saving FAILED</source>
        <translation>保存失败</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>文件已保存</translation>
    </message>
    <message>
        <source>Open Veltrix</source>
        <translation>打开 Veltrix 配置</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>正在保存...</translation>
    </message>
</context>
<context>
    <name>MainWindowSync</name>
    <message>
        <source>Syncing...</source>
        <translation>正在同步...</translation>
    </message>
    <message>
        <source>Sync failed.</source>
        <translation>同步失败。</translation>
    </message>
    <message>
        <source>Settings synced</source>
        <translation>设置已同步</translation>
    </message>
    <message>
        <source>Cloud settings changed; use Sync Now to resolve.</source>
        <translation>云端设置已更改；请使用“立即同步”处理。</translation>
    </message>
    <message>
        <source>Sync Settings</source>
        <translation>同步设置</translation>
    </message>
    <message>
        <source>Cloud settings are different from this computer.</source>
        <translation>云端设置与本机不同。</translation>
    </message>
    <message>
        <source>Choose which settings to keep for this manual sync.</source>
        <translation>请选择本次手动同步要保留的设置。</translation>
    </message>
    <message>
        <source>Use Cloud</source>
        <translation>使用云端</translation>
    </message>
    <message>
        <source>Keep Local</source>
        <translation>保留本地</translation>
    </message>
    <message>
        <source>Merge Lists</source>
        <translation>合并列表</translation>
    </message>
    <message>
        <source>Cloud settings applied</source>
        <translation>已应用云端设置</translation>
    </message>
    <message>
        <source>Sign in has expired.</source>
        <translation>登录已过期。</translation>
    </message>
    <message>
        <source>Cloud settings are not compatible.</source>
        <translation>云端设置不兼容。</translation>
    </message>
</context>
<context>
    <name>MultiPortSettingDlg</name>
    <message>
        <source>Option</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Connection %1</source>
        <translation>连接 %1</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
</context>
<context>
    <name>NetworkServices</name>
    <message>
        <source>The server does not offer this feature yet. The service may be under maintenance or being upgraded; please try again later or check for a newer version.</source>
        <translation>服务器暂不提供此功能。服务可能正在维护或升级，请稍后再试或检查是否有新版本。</translation>
    </message>
    <message>
        <source>The server declined the request. Please sign in again and retry.</source>
        <translation>服务器拒绝了请求。请重新登录后重试。</translation>
    </message>
    <message>
        <source>The server encountered an internal error. Please try again later.</source>
        <translation>服务器发生内部错误。请稍后再试。</translation>
    </message>
    <message>
        <source>The server rejected the request (HTTP %1). Please try again later.</source>
        <translation>服务器拒绝了请求（HTTP %1）。请稍后再试。</translation>
    </message>
    <message>
        <source>The server did not respond in time. Please check your network connection and try again.</source>
        <translation>服务器未及时响应。请检查网络连接后重试。</translation>
    </message>
    <message>
        <source>The server returned an unexpected response. Please try again later.</source>
        <translation>服务器返回了意外的响应。请稍后再试。</translation>
    </message>
    <message>
        <source>A secure connection to the server could not be established. Please check your network environment.</source>
        <translation>无法与服务器建立安全连接。请检查您的网络环境。</translation>
    </message>
    <message>
        <source>The proxy server could not be reached. Please check your proxy settings.</source>
        <translation>无法连接代理服务器。请检查代理设置。</translation>
    </message>
    <message>
        <source>Could not connect to the server. Please check your network connection and try again.</source>
        <translation>无法连接到服务器。请检查网络连接后重试。</translation>
    </message>
    <message>
        <source>URL: %1</source>
        <translation>URL：%1</translation>
    </message>
    <message>
        <source>
HTTP status: %1 %2</source>
        <translation>
HTTP 状态：%1 %2</translation>
    </message>
    <message>
        <source>this service address needs https://</source>
        <translation>此服务地址需要 https://</translation>
    </message>
</context>
<context>
    <name>NewConnection</name>
    <message>
        <source>New Connection</source>
        <translation>新建连接</translation>
    </message>
    <message>
        <source>Connection type:</source>
        <translation>连接类型：</translation>
    </message>
    <message>
        <source>Serial Port</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>TCP/IP</source>
        <translation>TCP/IP</translation>
    </message>
    <message>
        <source>Serial-TCP Bridge</source>
        <translation>串口-TCP 桥接</translation>
    </message>
</context>
<context>
    <name>PanelConsole</name>
    <message>
        <source>TCP Server :%1</source>
        <translation>TCP 服务器 :%1</translation>
    </message>
    <message>
        <source>TCP Client %1:%2</source>
        <translation>TCP 客户端 %1:%2</translation>
    </message>
    <message>
        <source>UDP Server :%1</source>
        <translation>UDP 服务器 :%1</translation>
    </message>
    <message>
        <source>UDP %1:%2</source>
        <translation>UDP %1:%2</translation>
    </message>
    <message>
        <source>Port %1</source>
        <translation>端口 %1</translation>
    </message>
</context>
<context>
    <name>PortChooser</name>
    <message>
        <source>Serial port of the panel</source>
        <translation>本面板的串口</translation>
    </message>
    <message>
        <source>Choose a port</source>
        <translation>选择端口</translation>
    </message>
</context>
<context>
    <name>PortGrid</name>
    <message>
        <source>Set Port Number Per Column</source>
        <translation>设置每列端口数</translation>
    </message>
    <message>
        <source>Port Number Per Column:</source>
        <translation>每列端口数：</translation>
    </message>
    <message>
        <source>Port Number = %1</source>
        <translation>端口数 = %1</translation>
    </message>
</context>
<context>
    <name>QAbstractSpinBox</name>
    <message>
        <source>&amp;Select All</source>
        <translation>全选(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Step up</source>
        <translation>增大(&amp;S)</translation>
    </message>
    <message>
        <source>Step &amp;down</source>
        <translation>减小(&amp;D)</translation>
    </message>
</context>
<context>
    <name>QLineEdit</name>
    <message>
        <source>&amp;Undo</source>
        <translation>撤销(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>重做(&amp;R)</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>剪切(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>粘贴(&amp;P)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Save All</source>
        <translation>全部保存</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>是(&amp;Y)</translation>
    </message>
    <message>
        <source>Yes to &amp;All</source>
        <translation>全部是(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>否(&amp;N)</translation>
    </message>
    <message>
        <source>N&amp;o to All</source>
        <translation>全部否(&amp;O)</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>忽略</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>不保存</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>恢复默认值</translation>
    </message>
</context>
<context>
    <name>QWidgetTextControl</name>
    <message>
        <source>&amp;Undo</source>
        <translation>撤销(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>重做(&amp;R)</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>剪切(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>Copy &amp;Link Location</source>
        <translation>复制链接地址(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>粘贴(&amp;P)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
</context>
<context>
    <name>SerialPermissionHint</name>
    <message>
        <source>%1 belongs to the group &quot;%2&quot;. You have joined that group, but this session started before: log out and back in.</source>
        <translation>%1 属于用户组“%2”。您已加入该组，但当前会话在加入之前就已开始：请注销后重新登录。</translation>
    </message>
    <message>
        <source>%1 belongs to the group &quot;%2&quot;, and only its members may open it. Join the group with
    sudo usermod -aG %2 %3
then log out and back in.</source>
        <translation>%1 属于用户组“%2”，只有该组成员才能打开它。用以下命令加入该组：
    sudo usermod -aG %2 %3
然后注销并重新登录。</translation>
    </message>
</context>
<context>
    <name>SerialPortWidget</name>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Display cannot keep up: %L1 received UDP bytes dropped</source>
        <translation>显示跟不上接收速度：已丢弃 %L1 字节接收到的 UDP 数据</translation>
    </message>
    <message>
        <source>Serial Port %1 lost, waiting for it to come back...</source>
        <translation>串口 %1 已丢失，正在等待其重新连接...</translation>
    </message>
    <message>
        <source>Connection lost, reconnecting...</source>
        <translation>连接已断开，正在重连...</translation>
    </message>
    <message>
        <source>Serial Port %1 RECONNECTED</source>
        <translation>串口 %1 已重新连接</translation>
    </message>
    <message>
        <source>Reconnecting to %1:%2 ...</source>
        <translation>正在重连 %1:%2 ...</translation>
    </message>
    <message>
        <source>TCP connection RESTORED</source>
        <translation>TCP 连接已恢复</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Please input correct log file name!</source>
        <translation>请输入正确的日志文件名！</translation>
    </message>
    <message>
        <source>The socket is not connected</source>
        <translation>套接字未连接</translation>
    </message>
    <message>
        <source>The socket is performing a host name lookup.</source>
        <translation>套接字正在解析主机名。</translation>
    </message>
    <message>
        <source>The socket has started establishing a connection...</source>
        <translation>套接字正在建立连接...</translation>
    </message>
    <message>
        <source>Connection is established.</source>
        <translation>连接已建立。</translation>
    </message>
    <message>
        <source>The socket is bound to an address and port.</source>
        <translation>套接字已绑定到地址和端口。</translation>
    </message>
    <message>
        <source>For internal use only.</source>
        <translation>仅供内部使用。</translation>
    </message>
    <message>
        <source>The socket is about to close (data may still be waiting to be written).</source>
        <translation>套接字即将关闭（可能仍有数据等待写出）。</translation>
    </message>
    <message>
        <source>Waiting for Connections on %1:%2...</source>
        <translation>正在 %1:%2 上等待连接...</translation>
    </message>
    <message>
        <source>Listening on %1:%2</source>
        <translation>正在监听 %1:%2</translation>
    </message>
    <message>
        <source>UDP socket is bound to %1:%2.</source>
        <translation>UDP 套接字已绑定到 %1:%2。</translation>
    </message>
    <message>
        <source>Rx: %L1 Bytes</source>
        <translation>接收：%L1 字节</translation>
    </message>
    <message>
        <source>Tx: %L1 Bytes</source>
        <translation>发送：%L1 字节</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>关键字</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>上一个</translation>
    </message>
    <message>
        <source>Previous match (Shift+F3)</source>
        <translation>上一个匹配 (Shift+F3)</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一个</translation>
    </message>
    <message>
        <source>Next match (F3)</source>
        <translation>下一个匹配 (F3)</translation>
    </message>
    <message>
        <source>Case</source>
        <translation>区分大小写</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>过滤</translation>
    </message>
    <message>
        <source>Close (Esc)</source>
        <translation>关闭 (Esc)</translation>
    </message>
    <message>
        <source>Find...</source>
        <translation>查找...</translation>
    </message>
    <message>
        <source>Next match</source>
        <translation>下一个匹配</translation>
    </message>
    <message>
        <source>Previous match</source>
        <translation>上一个匹配</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>%1/%2</source>
        <translation>%1/%2</translation>
    </message>
    <message>
        <source>Connections</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>十六进制</translation>
    </message>
    <message>
        <source>Auto FL</source>
        <translation>自动断行</translation>
    </message>
    <message>
        <source>Display Time</source>
        <translation>显示时间</translation>
    </message>
    <message>
        <source>Loop</source>
        <translation>循环</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>Auto Feed Ending </source>
        <translation>自动添加结束符 </translation>
    </message>
    <message>
        <source>Append Checksum</source>
        <translation>追加校验</translation>
    </message>
    <message>
        <source>Checksum appended automatically after each sent frame</source>
        <translation>每个发送帧之后自动追加校验值</translation>
    </message>
    <message>
        <source>Display Send</source>
        <translation>显示发送</translation>
    </message>
    <message>
        <source>Line by Line</source>
        <translation>逐行发送</translation>
    </message>
    <message>
        <source>Ctrl + Enter</source>
        <translation>Ctrl + Enter</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> 毫秒</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
</context>
<context>
    <name>SessionFile</name>
    <message>
        <source>File not found: %1</source>
        <translation>找不到文件：%1</translation>
    </message>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 不是文件。</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>%1 is not a Veltrix session file.</source>
        <translation>%1 不是 Veltrix 会话文件。</translation>
    </message>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>无法保存 %1：%2</translation>
    </message>
    <message>
        <source>Cannot save %1.</source>
        <translation>无法保存 %1。</translation>
    </message>
    <message>
        <source>Cannot save %1: the file was not replaced.</source>
        <translation>无法保存 %1：原文件未被替换。</translation>
    </message>
</context>
<context>
    <name>SetConfigFilePathDialog</name>
    <message>
        <source>This is the first time that you have run this version of Veltrix. Veltrix needs to set a folder where configuration data can be stored.</source>
        <translation>这是您第一次运行此版本的 Veltrix。Veltrix 需要设置一个用于保存配置数据的文件夹。</translation>
    </message>
    <message>
        <source>Please specify a folder below.</source>
        <translation>请在下方指定文件夹。</translation>
    </message>
    <message>
        <source>Pressing Cancel will end the application without setting the configuration folder.</source>
        <translation>点击“取消”将不设置配置文件夹并退出程序。</translation>
    </message>
</context>
<context>
    <name>SettingsPanel</name>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>十六进制</translation>
    </message>
    <message>
        <source>Auto feed ending</source>
        <translation>自动添加换行</translation>
    </message>
    <message>
        <source>Display Time</source>
        <translation>显示时间</translation>
    </message>
    <message>
        <source>   Minimal Interval:</source>
        <translation>   最小间隔：</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>   Line Mode:</source>
        <translation>   换行模式：</translation>
    </message>
    <message>
        <source>Rx Time Format: </source>
        <translation>接收时间格式：</translation>
    </message>
    <message>
        <source>Tx Time Format: </source>
        <translation>发送时间格式：</translation>
    </message>
    <message>
        <source>Loop </source>
        <translation>循环发送 </translation>
    </message>
    <message>
        <source>Display Send</source>
        <translation>显示发送</translation>
    </message>
    <message>
        <source>Comment Support</source>
        <translation>支持注释</translation>
    </message>
    <message>
        <source>Format Send</source>
        <translation>格式化发送</translation>
    </message>
    <message>
        <source>Checksum appended automatically after each sent frame</source>
        <translation>每个发送帧之后自动追加校验值</translation>
    </message>
    <message>
        <source>Append Checksum</source>
        <translation>追加校验</translation>
    </message>
    <message>
        <source>Save Log Message</source>
        <translation>保存日志</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Append to file</source>
        <translation>追加到文件</translation>
    </message>
    <message>
        <source>Overwrite file</source>
        <translation>覆盖文件</translation>
    </message>
    <message>
        <source>Prompt for filename</source>
        <translation>提示输入文件名</translation>
    </message>
    <message>
        <source>Start log upon connect</source>
        <translation>连接后开始记录日志</translation>
    </message>
    <message>
        <source>Timestamp each line</source>
        <translation>每行添加时间戳</translation>
    </message>
    <message>
        <source>Timestamp line each hour</source>
        <translation>每小时添加时间戳行</translation>
    </message>
    <message>
        <source>Start new log at rotate time</source>
        <translation>到达轮换时间时新建日志</translation>
    </message>
    <message>
        <source>Start new log at rotate size</source>
        <translation>到达轮换大小时新建日志</translation>
    </message>
    <message>
        <source>%S - session name; 
%Y - four-digit year; %y - two-digit year; %M - two-digit month; %D - two-digit day of the month;
%h - two-digit hour; %m - two-digit minute; %s - two-digit seconds; %z - three-digit milliseconds </source>
        <translation>%S - 会话名称；
%Y - 四位年份；%y - 两位年份；%M - 两位月份；%D - 两位日期（月中第几日）；
%h - 两位小时；%m - 两位分钟；%s - 两位秒；%z - 三位毫秒 </translation>
    </message>
    <message>
        <source>Log file name </source>
        <translation>日志文件名 </translation>
    </message>
    <message>
        <source>Log file name result: </source>
        <translation>日志文件名结果：</translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation>时间戳</translation>
    </message>
    <message>
        <source>(must use %D in log file name)</source>
        <translation>（日志文件名中必须使用 %D）</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>Font...</source>
        <translation>字体...</translation>
    </message>
    <message>
        <source>Color...</source>
        <translation>颜色...</translation>
    </message>
    <message>
        <source>Format Display Color</source>
        <translation>收发文本分色显示</translation>
    </message>
    <message>
        <source>Font </source>
        <translation>字体 </translation>
    </message>
    <message>
        <source>Send Text Color </source>
        <translation>发送文本颜色 </translation>
    </message>
    <message>
        <source>Receive Text Color </source>
        <translation>接收文本颜色 </translation>
    </message>
    <message>
        <source> Display Buffer Size </source>
        <translation> 显示缓冲区大小 </translation>
    </message>
    <message>
        <source>Select Log File</source>
        <translation>选择日志文件</translation>
    </message>
    <message>
        <source>Please input correct log file name!</source>
        <translation>请输入正确的日志文件名！</translation>
    </message>
</context>
<context>
    <name>SyncSettingsDialog</name>
    <message>
        <source>Sync Settings</source>
        <translation>同步设置</translation>
    </message>
    <message>
        <source>Sync send history</source>
        <translation>同步发送历史</translation>
    </message>
    <message>
        <source>Sync automatically</source>
        <translation>自动同步</translation>
    </message>
    <message>
        <source> min</source>
        <translation> 分钟</translation>
    </message>
    <message>
        <source>Auto sync interval</source>
        <translation>自动同步间隔</translation>
    </message>
</context>
<context>
    <name>ToolBox</name>
    <message>
        <source>Toolbox</source>
        <translation>工具箱</translation>
    </message>
    <message>
        <source>Converter</source>
        <translation>转换器</translation>
    </message>
    <message>
        <source>CRC Calculator</source>
        <translation>CRC 计算器</translation>
    </message>
    <message>
        <source>Hex To Text</source>
        <translation>十六进制转文本</translation>
    </message>
    <message>
        <source>Text To Hex</source>
        <translation>文本转十六进制</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>输出</translation>
    </message>
    <message>
        <source>Calculate</source>
        <translation>计算</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>REFIN</source>
        <translation>输入反转</translation>
    </message>
    <message>
        <source>REFOUT</source>
        <translation>输出反转</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>宽度</translation>
    </message>
    <message>
        <source>POLY (HEX)</source>
        <translation>多项式 (HEX)</translation>
    </message>
    <message>
        <source>INIT (HEX)</source>
        <translation>初始值 (HEX)</translation>
    </message>
    <message>
        <source>XOROUT (Hex)</source>
        <translation>结果异或值 (HEX)</translation>
    </message>
</context>
</TS>
