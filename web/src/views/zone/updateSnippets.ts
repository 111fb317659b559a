import type { UpdateKey } from '../../api/updateKeys';

// Ready-to-use client settings for a new key; `server` is this host's address.
export function updateSnippets(key: UpdateKey, server: string) {
  const secret = key.secret ?? '';
  const first = key.grants[0]?.name ?? `${key.zone}.`;
  return [
    {
      label: 'nsupdate',
      text: [
        `nsupdate -y ${key.algorithm}:${key.key_name}:${secret} <<'EOF'`,
        `server ${server}`,
        `zone ${key.zone}`,
        `update add ${first} 60 TXT "value"`,
        'send',
        'EOF',
      ].join('\n'),
    },
    {
      label: 'certbot-dns-rfc2136',
      text: [
        `dns_rfc2136_server = ${server}`,
        'dns_rfc2136_port = 53',
        `dns_rfc2136_name = ${key.key_name}`,
        `dns_rfc2136_secret = ${secret}`,
        'dns_rfc2136_algorithm = HMAC-SHA256',
      ].join('\n'),
    },
    {
      label: 'lego',
      text: [
        `RFC2136_NAMESERVER=${server}:53 \\`,
        `RFC2136_TSIG_KEY=${key.key_name} \\`,
        `RFC2136_TSIG_SECRET=${secret} \\`,
        'RFC2136_TSIG_ALGORITHM=hmac-sha256. \\',
        `lego --dns rfc2136 --domains ${key.zone} --email you@${key.zone} run`,
      ].join('\n'),
    },
  ];
}
